/*
 * Shows one recording as a clickable card with its text in a tamber::HoverPopup2: a left click on
 * the card copies the recording, and the hover pop-ups offer a date label and an action row whose
 * first entry depends on the recording's status, followed by copy and delete buttons. The card's
 * border is highlighted while those pop-ups are shown. measure predicts the tile's height for a
 * text and width from font metrics alone, so a list can size rows without building tiles; it
 * relies on the same font and card padding the label uses.
 */
#include "parlo_app/pages/history/recording_tile.h"

#include "parlo_app/actions/recording_actions.h"
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/history/open_recording_details.h"
#include "tamber_components/buttons.h"
#include "tamber_components/dates.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace parlo {

namespace {

// Card corner radius, marker diameter and card padding; kCardPadding is used by both the layout
// and measure, which keeps the two heights in step.
constexpr int kRadius = 8;
constexpr int kMarkerSize = 28;
constexpr QMargins kCardPadding(12, 10, 12, 10);

// Shared by the text label and measure, so the predicted height uses the label's font.
QFont textFont() {
    return tamber::uiFont(13);
}

// The tile's card; its border shows whether the pointer is over the tile or its pop-ups.
class RecordingCard : public QWidget {
public:
    // tile_ is read on every paint, so the tile has to outlive its card.
    explicit RecordingCard(const RecordingTile& tile) : tile_(tile) {
        setObjectName(QStringLiteral("recordingCard"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& colors = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1.5 pixel border in the theme's info color while highlighted, otherwise a transparent
        // one.
        painter.setPen(QPen(tile_.isHighlighted() ? colors.info : QColor(Qt::transparent), 1.5));
        painter.setBrush(colors.surface);
        // Inset by half the pen width so the stroke stays inside the widget's rectangle.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius,
                                kRadius);
    }

private:
    const RecordingTile& tile_;
};

// The round marker of a recording that was already decided on for training.
class StatusMarker : public QWidget {
public:
    StatusMarker(QColor fill, QString icon, QWidget* parent)
        : QWidget(parent), fill_(std::move(fill)), icon_(std::move(icon)) {
        setFixedSize(kMarkerSize, kMarkerSize);
        setToolTip(QStringLiteral("Zum Training eingereicht"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(QRectF(rect()));
        constexpr int kIcon = 16;
        // The 16 pixel icon is centered in the 28 pixel marker, 6 pixels from each edge.
        painter.drawPixmap(QRect((width() - kIcon) / 2, (height() - kIcon) / 2, kIcon, kIcon),
                           tamber::iconPixmap(icon_, Qt::white, kIcon, devicePixelRatioF()));
    }

private:
    QColor fill_;
    QString icon_;
};

}  // namespace

RecordingTile::RecordingTile(Recording recording, QWidget* parent)
    : QWidget(parent), recording_(std::move(recording)) {
    setObjectName(QStringLiteral("recordingTile"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    card_ = new RecordingCard(*this);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(kCardPadding);
    text_ = new QLabel(RecordingActions::textOf(recording_), card_);
    text_->setObjectName(QStringLiteral("recordingText"));
    text_->setWordWrap(true);
    text_->setFont(textFont());
    // Plain text shows any markup in the recording literally and matches the plain-text measure.
    text_->setTextFormat(Qt::PlainText);
    cardLayout->addWidget(text_);
    // The tile filters the card's mouse releases to copy on click.
    card_->installEventFilter(this);

    // The two builders create the date label and the action row inside the layer widget the pop-up
    // passes them.
    hover_ = new tamber::HoverPopup2(
        card_, [this](QWidget* layer) { return buildDateLabel(layer); },
        [this](QWidget* layer) { return buildActions(layer); }, this);
    hover_->setBelowAlignment(Qt::AlignRight);
    // The pop-ups' shown state drives the border highlight.
    connect(hover_, &tamber::HoverPopup2::popupsShownChanged, this, &RecordingTile::setHighlighted);
    layout->addWidget(hover_);
}

RecordingTile::Measure RecordingTile::measure(const QString& text, int width,
                                              const QFont& inherited) {
    // What a word-wrapping plain-text QLabel asks of its font metrics for its height.
    const QFontMetrics metrics(textFont().resolve(inherited));
    const int horizontal = kCardPadding.left() + kCardPadding.right();
    // The available text width is the tile width minus horizontal padding, with 2000 as the height
    // limit for wrapping. Example: width 400 leaves 376; a widest line of 250 gives narrowest 274,
    // and the height is the text height plus 20.
    const QRect bounds = metrics.boundingRect(0, 0, width - horizontal, 2000,
                                              Qt::AlignLeft | Qt::TextExpandTabs | Qt::TextWordWrap,
                                              text);
    // Narrower, down to the widest line, every line still fits and the word that did not fit
    // after it still does not: the breaks stay where they are.
    return {.height = bounds.height() + kCardPadding.top() + kCardPadding.bottom(),
            .narrowest = std::min(width, bounds.width() + horizontal)};
}

void RecordingTile::setRecording(const Recording& recording) {
    // An unchanged recording returns at once; the label's text is only set when it differs, which
    // spares a relayout.
    if (recording == recording_) {
        return;
    }
    recording_ = recording;
    const QString text = RecordingActions::textOf(recording_);
    if (text_->text() != text) {
        text_->setText(text);
    }
}

QString RecordingTile::text() const {
    return text_->text();
}

bool RecordingTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release inside the card counts, so pressing and dragging off the card
        // does not copy; a handled click is consumed.
        if (mouse->button() == Qt::LeftButton &&
            card_->rect().contains(mouse->position().toPoint())) {
            copy();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingTile::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    card_->update();
}

void RecordingTile::copy() {
    // Each action closes the pop-ups first, so they do not stay open over what follows.
    hover_->hidePopups();
    RecordingActions::copyToClipboard(recording_);
}

void RecordingTile::send() {
    hover_->hidePopups();
    openRecordingDetails(this, recording_.id);
}

void RecordingTile::remove() {
    hover_->hidePopups();
    // The tile's top-level window is passed along with the recording; the deletion is not awaited.
    tamber::unawaited(RecordingsBloc::of(this).actions().deleteRecording(window(), recording_),
                      QStringLiteral("deleting a recording"));
}

QWidget* RecordingTile::buildDateLabel(QWidget* parent) const {
    // The creation time is shown in local time.
    auto* label = new QLabel(tamber::buildDateTimeText(recording_.createdAt.toLocalTime(),
                                                       QStringLiteral("dd.MM.yyyy HH:mm")),
                             parent);
    label->setObjectName(QStringLiteral("recordingDate"));
    label->setFont(tamber::uiFont(10));
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 4px;"
                                        " padding: 2px 6px; }")
                             .arg(tamber::colorsOf(this).info.name()));
    return label;
}

QWidget* RecordingTile::buildActions(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("recordingActions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    // Each action is a secondary button appended to the row, with an object name to find it by.
    const auto action = [row, layout](const QString& name, const QString& label,
                                      const QString& icon) {
        auto* button = new tamber::Button(
            {.label = label, .icon = icon, .type = tamber::ButtonType::secondary}, row);
        button->setObjectName(name);
        layout->addWidget(button);
        return button;
    };
    const tamber::TamberColors& colors = tamber::colorsOf(this);
    // Waiting recordings get a send button that opens the details page; submitted and cancelled
    // ones get a colored marker instead. Copy and delete follow in each of these cases.
    switch (recording_.status) {
        case RecordingStatus::waiting:
            connect(action(QStringLiteral("sendAction"), QStringLiteral("Senden"),
                           QStringLiteral("send")),
                    &tamber::Button::clicked, this, &RecordingTile::send);
            break;
        case RecordingStatus::submitted:
            layout->addWidget(new StatusMarker(colors.success, QStringLiteral("check"), row));
            break;
        case RecordingStatus::cancelled:
            layout->addWidget(new StatusMarker(colors.error, QStringLiteral("cancel"), row));
            break;
    }
    connect(action(QStringLiteral("copyAction"), QStringLiteral("Kopieren"),
                   QStringLiteral("content_copy")),
            &tamber::Button::clicked, this, &RecordingTile::copy);
    connect(
        action(QStringLiteral("deleteAction"), QStringLiteral("Löschen"), QStringLiteral("delete")),
        &tamber::Button::clicked, this, &RecordingTile::remove);
    return row;
}

}  // namespace parlo
