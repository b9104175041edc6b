#include "parlo_app/pages/history/history_sliver_list.h"

#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/history/recording_tile.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace parlo {

namespace {
constexpr int kTileGap = 10;
}

HistorySliverList::HistorySliverList(std::optional<AppSessionId> sessionId, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("historySliverList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    empty_ = new QLabel(QStringLiteral("Keine Aufnahmen gefunden."), this);
    empty_->setObjectName(QStringLiteral("historyEmptyText"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(tamber::uiFont(13));
    layout->addWidget(empty_);
    tilesArea_ = new QWidget(this);
    tilesLayout_ = new QVBoxLayout(tilesArea_);
    tilesLayout_->setContentsMargins(0, 0, 0, kTileGap);
    tilesLayout_->setSpacing(kTileGap);
    layout->addWidget(tilesArea_);
    tilesArea_->hide();

    tamber::observe(this, RecordingsBloc::of(parent).recordings(std::move(sessionId)),
                    [this](const QList<Recording>& rows) { showRows(rows); });
}

QList<RecordingTile*> HistorySliverList::tiles() const {
    QList<RecordingTile*> result;
    for (int i = 0; i < tilesLayout_->count(); ++i) {
        result.append(static_cast<RecordingTile*>(tilesLayout_->itemAt(i)->widget()));
    }
    return result;
}

bool HistorySliverList::showsEmptyText() const {
    return !empty_->isHidden();
}

void HistorySliverList::showRows(const QList<Recording>& rows) {
    QSet<RecordingId> present;
    present.reserve(rows.size());
    for (const Recording& row : rows) {
        present.insert(row.id);
    }
    for (auto it = tilesById_.begin(); it != tilesById_.end();) {
        if (!present.contains(it.key())) {
            delete it.value();  // also leaves the layout
            it = tilesById_.erase(it);
        } else {
            ++it;
        }
    }
    // Most changes add one row at the end: every other tile is already in its place.
    for (int index = 0; index < rows.size(); ++index) {
        const Recording& row = rows[index];
        RecordingTile*& tile = tilesById_[row.id];
        if (!tile) {
            tile = new RecordingTile(row, tilesArea_);
        } else {
            tile->setRecording(row);
        }
        QLayoutItem* item = tilesLayout_->itemAt(index);
        if (!item || item->widget() != tile) {
            tilesLayout_->removeWidget(tile);
            tilesLayout_->insertWidget(index, tile);
        }
    }
    const bool empty = rows.isEmpty();
    empty_->setVisible(empty);
    tilesArea_->setVisible(!empty);
    Q_EMIT shown(static_cast<int>(rows.size()));
}

}  // namespace parlo
