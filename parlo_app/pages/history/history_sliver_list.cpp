/*
 * Shows the stored recordings as a virtualized column of tiles: each database emission goes
 * through showRows, which updates or rebuilds the Row list keyed by recording id, re-places row
 * tops from the first changed row on and tells the surrounding layouts when the total height
 * changes. Row heights come from RecordingTile::measure and are cached per range of widths, so the
 * list knows its full height without any tiles. updateTiles then keeps tiles only for rows
 * overlapping the visible viewport part plus overscan, reusing dropped tiles from a spare pool.
 * followScrollArea watches every widget from the enclosing scroll area's viewport down to the
 * list, so scrolling, layout moves and viewport resizes all re-run updateTiles.
 */
#include "parlo_app/pages/history/history_sliver_list.h"

#include "parlo_app/actions/recording_actions.h"
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/history/recording_tile.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace parlo {

namespace {
// Vertical space below each tile, counted in the row's slot height but not given to the tile.
constexpr int kTileGap = 10;
// Width ranges a row keeps measured heights for: the current one and a few a layout pass tries.
constexpr qsizetype kMeasuredWidths = 3;
// Width reported by sizeHint, and the width heights are computed for before the list was ever
// placed.
constexpr int kHintWidth = 400;
// Tiles scrolled away wait for reuse: building one costs more than giving it another row.
constexpr qsizetype kSpareTiles = 24;
}  // namespace

HistorySliverList::HistorySliverList(std::optional<AppSessionId> sessionId, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("historySliverList"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets layouts ask heightForWidth, which the whole list height depends on.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    empty_ = new QLabel(QStringLiteral("Keine Aufnahmen gefunden."), this);
    empty_->setObjectName(QStringLiteral("historyEmptyText"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(tamber::uiFont(13));

    // Every emitted list of recordings, including the first one, replaces what the list shows.
    tamber::observe(this, RecordingsBloc::of(parent).recordings(std::move(sessionId)),
                    [this](const QList<Recording>& rows) { showRows(rows); });
}

HistorySliverList::~HistorySliverList() {
    // QPointer turns null for watched widgets already destroyed, so only live ones are touched.
    for (const QPointer<QWidget>& widget : std::as_const(watched_)) {
        if (widget) {
            widget->removeEventFilter(this);
        }
    }
}

// Only tiles assigned to rows are returned; spare tiles are not in tilesById_. They are ordered by
// their y position, which follows row order.
QList<RecordingTile*> HistorySliverList::tiles() const {
    QList<std::pair<qsizetype, RecordingTile*>> ordered;
    ordered.reserve(tilesById_.size());
    for (auto it = tilesById_.cbegin(); it != tilesById_.cend(); ++it) {
        ordered.append({it.value()->y(), it.value()});
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<RecordingTile*> result;
    result.reserve(ordered.size());
    for (const auto& [top, tile] : ordered) {
        result.append(tile);
    }
    return result;
}

bool HistorySliverList::showsEmptyText() const {
    // isHidden reflects the list's own setting even while the list or an ancestor is not shown,
    // where isVisible would be false.
    return !empty_->isHidden();
}

int HistorySliverList::heightForWidth(int width) const {
    if (rows_.isEmpty()) {
        return empty_->heightForWidth(width);
    }
    // tops_ already holds the placed layout for this width; its last entry is the total height.
    if (width == placedWidth_) {
        return tops_.last();
    }
    int total = 0;
    // Other widths are summed from cached or newly measured heights, which also fills the cache
    // for a later placeRows at that width.
    for (const Row& row : rows_) {
        total += rowHeight(row, width);
    }
    return total;
}

QSize HistorySliverList::sizeHint() const {
    const int width = placedWidth_ > 0 ? placedWidth_ : kHintWidth;
    return {kHintWidth, heightForWidth(width)};
}

QSize HistorySliverList::minimumSizeHint() const {
    return {0, 0};
}

int HistorySliverList::rowHeight(const Row& row, int width) const {
    // A cached height is valid for any width from the narrowest at which the line breaks stay the
    // same up to the width it was measured at. Example: measured at 500 with a widest line needing
    // 344, a call at 400 reuses it, one at 300 measures again.
    for (const Row::Height& known : std::as_const(row.heights)) {
        if (known.narrowest <= width && width <= known.widest) {
            return known.height;
        }
    }
    const RecordingTile::Measure measured = RecordingTile::measure(row.text, width, font());
    // At most kMeasuredWidths ranges are kept per row; the oldest one is dropped first.
    if (row.heights.size() == kMeasuredWidths) {
        row.heights.removeFirst();
    }
    // The gap is included in the stored height, so tops_ steps include the space below each tile.
    row.heights.append({measured.narrowest, width, measured.height + kTileGap});
    return measured.height + kTileGap;
}

// Requires rows to be at least as long as rows_ with the same ids in the same order; showRows
// checks this before choosing it.
qsizetype HistorySliverList::updateRows(const QList<Recording>& rows) {
    // Most changes keep every row where it is and add one at the end.
    qsizetype firstChanged = rows.size();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        // A changed recording with the same text keeps its place and heights; only a text change
        // clears the cache and moves firstChanged.
        if (rows[i] == row.recording) {
            continue;
        }
        row.recording = rows[i];
        QString text = RecordingActions::textOf(row.recording);
        if (text != row.text) {
            row.text = std::move(text);
            row.heights.clear();
            firstChanged = std::min(firstChanged, i);
        }
    }
    // Appended rows start at the old row count. Example: 5 rows become 6 with row 2's text changed
    // gives 2; with no text change it gives 5.
    firstChanged = std::min(firstChanged, rows_.size());
    for (qsizetype i = rows_.size(); i < rows.size(); ++i) {
        rows_.append({rows[i], RecordingActions::textOf(rows[i]), {}});
        indexById_.insert(rows[i].id, i);
    }
    return firstChanged;
}

qsizetype HistorySliverList::replaceRows(const QList<Recording>& rows) {
    // Rows whose text is unchanged keep their measured heights.
    QList<Row> next;
    next.reserve(rows.size());
    qsizetype firstChanged = rows.size();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Recording& recording = rows[i];
        QString text = RecordingActions::textOf(recording);
        const auto found = indexById_.constFind(recording.id);
        // Heights are moved out of the old row; rows_ is replaced below, so the emptied old entry
        // is never read again.
        if (found != indexById_.cend() && rows_[found.value()].text == text) {
            next.append({recording, std::move(text), std::move(rows_[found.value()].heights)});
            // A row found at another index has a new top, even when its own height is unchanged.
            if (found.value() != i) {
                firstChanged = std::min(firstChanged, i);
            }
        } else {
            next.append({recording, std::move(text), {}});
            firstChanged = std::min(firstChanged, i);
        }
    }
    // When rows were only removed from the end, the tops before the new count stay valid and
    // nothing needs placing again.
    firstChanged = std::min(firstChanged, std::min(next.size(), rows_.size()));
    rows_ = std::move(next);
    // Indices changed for every row after a removal or move, so the id map is rebuilt from
    // scratch.
    indexById_.clear();
    indexById_.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        indexById_.insert(rows_[i].recording.id, i);
    }
    return firstChanged;
}

void HistorySliverList::showRows(const QList<Recording>& rows) {
    // Run first so updateTiles below measures against the current scroll area.
    followScrollArea();
    const bool wasEmpty = rows_.isEmpty();
    // -1 when nothing was placed or shown yet, so any placed height counts as a change.
    const int oldHeight = placedWidth_ < 0 || wasEmpty ? -1 : tops_.last();
    bool inPlace = rows.size() >= rows_.size();
    for (qsizetype i = 0; inPlace && i < rows_.size(); ++i) {
        inPlace = rows[i].id == rows_[i].recording.id;
    }
    // From the first row that moved or changed its text on, the tops are placed again.
    const qsizetype firstChanged = inPlace ? updateRows(rows) : replaceRows(rows);

    // Tiles of recordings no longer in the list are dropped; the others get their new recording
    // data, which may change their text.
    for (auto it = tilesById_.begin(); it != tilesById_.end();) {
        const auto found = indexById_.constFind(it.key());
        if (found == indexById_.cend()) {
            dropTile(it.value());
            it = tilesById_.erase(it);
        } else {
            it.value()->setRecording(rows_[found.value()].recording);
            ++it;
        }
    }

    placeRows(firstChanged);
    // The empty text's height is asked for afresh while empty, so the layouts are told each time
    // then.
    if (rows_.isEmpty() != wasEmpty || rows_.isEmpty() || tops_.last() != oldHeight) {
        heightChanged();
    }
    updateTiles();
    // Emitted after tiles are placed, with the row count as shown.
    Q_EMIT shown(static_cast<int>(rows_.size()));
}

void HistorySliverList::placeRows(qsizetype from) {
    // Tops placed at another width are all stale, so placement restarts at row 0.
    if (placedWidth_ != width()) {
        placedWidth_ = width();
        from = 0;
    }
    // tops_ holds one entry more than rows: tops_[i] is row i's top and tops_.last() the total
    // height.
    tops_.resize(rows_.size() + 1);
    tops_[0] = 0;
    for (qsizetype i = from; i < rows_.size(); ++i) {
        tops_[i + 1] = tops_[i] + rowHeight(rows_[i], placedWidth_);
    }
}

QRect HistorySliverList::liveRegion() const {
    const QWidget* viewport = scrollArea_->viewport();
    // mapFrom gives the viewport's top-left in list coordinates, so the rectangle is the part of
    // the list the viewport currently covers.
    const QRect visible(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    // Half a viewport is kept live above and below. Example: a 600 pixel viewport adds 300 pixels
    // at each end.
    const int overscan = viewport->height() / 2;
    return visible.adjusted(0, -overscan, 0, overscan);
}

void HistorySliverList::updateTiles() {
    const bool empty = rows_.isEmpty();
    empty_->setVisible(empty);
    if (empty) {
        // The empty text fills the whole list, which heightForWidth sized to the label's height.
        empty_->setGeometry(rect());
        return;
    }
    // A width change since the last placement, from a resize or a font change, places every row
    // again.
    if (placedWidth_ != width()) {
        placeRows(0);
    }
    // Without a scroll area around, the whole list is in view.
    qsizetype first = 0;
    qsizetype end = rows_.size();
    if (scrollArea_) {
        // Rows overlapping the region: from the last top at or above it to the last top in it.
        const QRect region = liveRegion();
        // The search leaves out tops_.last(), so only row tops are compared. Example: tops 0, 100,
        // 250, 400 and a region from 120 to 260 gives first 1 and end 3, rows 1 and 2.
        const auto firstTop = std::upper_bound(tops_.cbegin(), tops_.cend() - 1, region.top());
        first = std::max<qsizetype>(0, firstTop - tops_.cbegin() - 1);
        const auto endTop = std::upper_bound(tops_.cbegin(), tops_.cend() - 1, region.bottom());
        // A region wholly above the list gives end 0, so no tiles are kept.
        end = std::max(first, endTop - tops_.cbegin());
    }

    for (auto it = tilesById_.begin(); it != tilesById_.end();) {
        // -1 for an id without a row makes that tile fall outside the range and be dropped.
        const qsizetype row = indexById_.value(it.key(), -1);
        if (row < first || row >= end) {
            dropTile(it.value());
            it = tilesById_.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = first; i < end; ++i) {
        const Row& row = rows_[i];
        // operator[] inserts a null entry for a row without a tile, which takeTile then fills.
        RecordingTile*& tile = tilesById_[row.recording.id];
        // The slot is the row's height minus the gap, so the gap stays empty below each tile.
        const QRect slot(0, tops_[i], width(), tops_[i + 1] - tops_[i] - kTileGap);
        if (!tile) {
            tile = takeTile(row.recording);
            tile->setGeometry(slot);
            tile->show();
        } else {
            tile->setGeometry(slot);
        }
    }
}

void HistorySliverList::heightChanged() {
    updateGeometry();
    // A scroll area's own content widget has no layout above it to pass this on.
    if (scrollArea_ && parentWidget() == scrollArea_->viewport()) {
        // Posted, so the scroll area handles it after the current work, with the list's new size
        // hint in place.
        QCoreApplication::postEvent(scrollArea_, new QEvent(QEvent::LayoutRequest));
    }
}

void HistorySliverList::dropTile(RecordingTile* tile) {
    // Open pop-ups of a tile leaving its row would otherwise stay up over another recording.
    tile->hoverPopup()->hidePopups();
    // At most kSpareTiles are kept; any tile beyond that is destroyed.
    if (spare_.size() < kSpareTiles) {
        // Parked beside the list, which clips it: hiding and showing again costs more than
        // the rest of giving the tile another row.
        tile->move(-tile->width() - kTileGap, 0);
        spare_.append(tile);
    } else {
        tile->hide();
        // Later: the tile may be in the middle of delivering the event that scrolled it away.
        tile->deleteLater();
    }
}

RecordingTile* HistorySliverList::takeTile(const Recording& recording) {
    if (spare_.isEmpty()) {
        // New tiles are children of this list, so the list clips and owns them.
        return new RecordingTile(recording, this);
    }
    RecordingTile* tile = spare_.takeLast();
    // A spare tile still carries its former recording until it is given this one here.
    tile->setRecording(recording);
    return tile;
}

void HistorySliverList::followScrollArea() {
    QList<QPointer<QWidget>> chain;
    QAbstractScrollArea* area = nullptr;
    QWidget* below = this;
    // Walks up the parents looking for a scroll area whose viewport is the widget directly above
    // the list's branch, so a scroll area the list sits beside does not count. Example: list,
    // viewport, area gives the chain [viewport].
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        chain.append(widget);
        auto* candidate = qobject_cast<QAbstractScrollArea*>(widget);
        if (candidate && candidate->viewport() == below) {
            area = candidate;
            chain.removeLast();  // up to the viewport
            break;
        }
        below = widget;
    }
    if (!area) {
        // Outside any scroll area nothing is watched and scrollArea_ stays null, which makes every
        // row live.
        chain.clear();
    }
    // Same chain and area: the filters already installed stay, and none is installed twice.
    if (chain == watched_ && area == scrollArea_) {
        return;
    }
    for (const QPointer<QWidget>& widget : std::as_const(watched_)) {
        if (widget) {
            widget->removeEventFilter(this);
        }
    }
    // Scrolling moves the area's content widget, a layout may move any widget in between, and
    // a resized viewport shows more or less of the list.
    for (const QPointer<QWidget>& widget : std::as_const(chain)) {
        widget->installEventFilter(this);
    }
    watched_ = std::move(chain);
    scrollArea_ = area;
}

bool HistorySliverList::event(QEvent* event) {
    switch (event->type()) {
        // A new parent or first showing can put the list into another scroll area or change which
        // part is visible.
        case QEvent::ParentChange:
        case QEvent::Show:
            followScrollArea();
            updateTiles();
            break;
        case QEvent::FontChange:
            for (Row& row : rows_) {
                row.heights.clear();
            }
            // -1 never equals width(), so updateTiles places every row again with freshly measured
            // heights.
            placedWidth_ = -1;
            heightChanged();
            updateTiles();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool HistorySliverList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // Only Move and Resize of widgets in the current chain cause an update; the list's own
        // ones come through moveEvent and resizeEvent.
        const bool ours = std::any_of(watched_.cbegin(), watched_.cend(),
                                      [watched](const QPointer<QWidget>& w) { return w == watched; });
        if (ours) {
            updateTiles();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistorySliverList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTiles();
}

void HistorySliverList::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateTiles();
}

}  // namespace parlo
