/*
 * Renders the dictation status as one line in the recording bar. The widget observes the status
 * subject. showStatus turns each value into text, adds or removes a spinning refresh icon during
 * conversion, elides the text to the label's width and colours it. In the error state it also sets
 * a tooltip and a pointer cursor. The error subject is not observed; it is read only when the
 * status changes and when the label is clicked, and a click opens a modal with the explanation. An
 * event filter on the label redoes the elision on each resize.
 */
#include "parlo_app/pages/home/recording_status_text.h"

#include "tamber_components/modals.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace parlo {

namespace {
constexpr int kTurnMilliseconds = 2000;
constexpr int kIconSize = 14;
const QString kErrorTitle = QStringLiteral("Fehler bei der Aufnahme");
}  // namespace

QString recordingStatusText(DictationRecordingStatus status) {
    switch (status) {
        case DictationRecordingStatus::initial:
            // The initial status has no text, so the row is empty until the first recording.
            return {};
        case DictationRecordingStatus::recording:
            return QStringLiteral("Aufnahme läuft...");
        case DictationRecordingStatus::loadingData:
            // Loading data shows the name toName gives the status, not a text of its own.
            return toName(status);
        case DictationRecordingStatus::converting:
            return QStringLiteral("Konvertieren...");
        case DictationRecordingStatus::finished:
            return QStringLiteral("Aufnahme beendet");
        case DictationRecordingStatus::error:
            return kErrorTitle;
    }
    return {};
}

QString recordingErrorMessage(const std::optional<TranscribeError>& error) {
    // Only a recording that was too short has its own message; any other error, or none, gets the
    // generic one.
    if (error == TranscribeError::recordingTooShort) {
        return QStringLiteral(
            "Die Aufnahme war zu kurz. Bitte versuche es erneut und sprich etwas länger.");
    }
    return QStringLiteral("Ein unbekannter Fehler ist aufgetreten. Bitte versuche es erneut.");
}

RotatingIcon::RotatingIcon(QString name, int size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size) {
    setFixedSize(size, size);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(kTurnMilliseconds);
    // A loop count of -1 repeats without end, one full turn every 2 seconds.
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void RotatingIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The animation runs only while the icon is shown, so a hidden icon triggers no repaints.
    turn_.start();
}

void RotatingIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

void RotatingIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(turn_.currentValue().toDouble());
    const QColor color = tamber::onBrightness<QColor>(this, Qt::black, Qt::white);
    // The pixmap is rendered again only when the foreground colour changes, such as after a switch
    // between light and dark backgrounds.
    if (pixmap_.isNull() || pixmapColor_ != color) {
        pixmap_ = tamber::iconPixmap(name_, color, size_, devicePixelRatioF());
        pixmapColor_ = color;
    }
    // The icon is drawn centred on the origin that was moved to the middle, so the rotation turns
    // it about its centre. The null source rectangle means the whole pixmap is drawn.
    painter.drawPixmap(QRectF(-size_ / 2.0, -size_ / 2.0, size_, size_), pixmap_, QRectF());
}

RecordingStatusText::RecordingStatusText(
    const tamber::DataSubject<DictationRecordingStatus>& status,
    const tamber::DataSubject<std::optional<TranscribeError>>& error, QWidget* parent)
    : QWidget(parent), error_(error) {
    setObjectName(QStringLiteral("recordingStatusText"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("recordingStatusLabel"));
    label_->setFont(tamber::uiFont(12));
    // The Ignored horizontal policy lets the label shrink below its text width, so long text is
    // elided instead of widening the bar.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_->setMinimumWidth(0);
    label_->installEventFilter(this);
    layout->addWidget(label_, 1);
    tamber::observe(this, status, [this](DictationRecordingStatus value) { showStatus(value); });
}

void RecordingStatusText::showStatus(DictationRecordingStatus status) {
    status_ = status;
    text_ = recordingStatusText(status);
    const bool converting = status == DictationRecordingStatus::converting;
    // Repeated converting statuses keep the existing icon. Inserting at 0 puts it before the
    // label.
    if (converting && !icon_) {
        // Made for this status and gone with it, together with its animation.
        icon_ = new RotatingIcon(QStringLiteral("refresh"), kIconSize, this);
        static_cast<QHBoxLayout*>(layout())->insertWidget(0, icon_);
    } else if (!converting && icon_) {
        delete icon_;
        icon_ = nullptr;
    }
    // Both steps read the status just stored, so they must run after it is set.
    elide();
    applyColor();
    setCursor(isError() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // In the small window the modal has room for little more than its title; the tooltip,
    // drawn outside the window, shows the whole explanation as well.
    setToolTip(isError() ? recordingErrorMessage(error_.value()) : QString());
}

void RecordingStatusText::elide() {
    // For example, text wider than a 100 px label is cut with an ellipsis. The full text stays in
    // text_ for later resizes.
    label_->setText(label_->fontMetrics().elidedText(text_, Qt::ElideRight, label_->width()));
}

bool RecordingStatusText::eventFilter(QObject* watched, QEvent* event) {
    // The label's own resize, not this widget's, changes the room available for the text.
    if (watched == label_ && event->type() == QEvent::Resize) {
        elide();
    }
    // The event is passed on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void RecordingStatusText::applyColor() {
    const QColor color = isError() ? tamber::colorsOf(this).error
                                   : tamber::onBrightness<QColor>(this, Qt::black, Qt::white);
    // Checking first avoids a palette change and repaint on status updates that keep the same
    // colour.
    if (label_->palette().color(QPalette::WindowText) != color) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, color);
        label_->setPalette(palette);
    }
}

void RecordingStatusText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new palette or parent can change the background brightness that the non-error colour
    // depends on.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColor();
    }
}

void RecordingStatusText::explainError() {
    // The error is read at click time, so the message matches the latest error value.
    const QString message = recordingErrorMessage(error_.value());
    tamber::InfoModal modal{
        .title = kErrorTitle,
        .body =
            [message](QWidget* parent) {
                auto* text = new QLabel(message, parent);
                text->setObjectName(QStringLiteral("recordingErrorMessage"));
                text->setWordWrap(true);
                text->setFont(tamber::uiFont(14));
                return text;
            },
        .type = tamber::ModalType::mobileBottomSheetAndDesktopDialog,
    };
    modal.present(this);
}

void RecordingStatusText::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left click released over the label in the error state opens the explanation; every
    // other release goes to the base class.
    if (isError() && event->button() == Qt::LeftButton &&
        label_->geometry().contains(event->position().toPoint())) {
        explainError();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace parlo
