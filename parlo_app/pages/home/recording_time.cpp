/*
 * Draws the bar's recording time as a coloured dot followed by the mm:ss text. The isRecording
 * subject picks the dot colour. A timer polls the Elapsed callback, and that timer exists only
 * while the widget is shown. refresh repaints only when the formatted text has changed, so most
 * ticks cost a single string comparison.
 */
#include "parlo_app/pages/home/recording_time.h"

#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace parlo {

namespace {
constexpr int kDot = 10;
constexpr int kGap = 6;
// The ticker's poll period in milliseconds. It is kept short so the seconds digit flips soon after
// the stopwatch crosses a second.
constexpr int kFrameInterval = 16;
}  // namespace

QString recordingTimeText(std::chrono::milliseconds elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Pads to two base-10 digits with '0'. Minutes are not capped, so 6000 s gives "100:00" and
    // the text simply grows.
    const auto pad = [](long long value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return pad(seconds / 60) + QLatin1Char(':') + pad(seconds % 60);
}

RecordingTime::RecordingTime(Elapsed elapsed, const tamber::DataSubject<bool>& isRecording,
                             QWidget* parent)
    : QWidget(parent), elapsed_(std::move(elapsed)) {
    setObjectName(QStringLiteral("recordingTime"));
    setFont(tamber::uiFont(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The observer stores the flag and also re-reads the time, so a start or stop shows at once
    // even while no timer runs. update is still needed because refresh repaints only when the text
    // changed.
    tamber::observe(this, isRecording, [this](bool recording) {
        recording_ = recording;
        refresh();
        update();
    });
}

RecordingTime::~RecordingTime() = default;

QColor RecordingTime::dotColor() const {
    return recording_ ? QColor(0xE5, 0x3E, 0x33) : QColor(0x9E, 0x9E, 0x9E);
}

void RecordingTime::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The guard keeps repeated show events from creating a second timer. The timer has no Qt
    // parent; ticker_ alone owns it.
    if (!ticker_) {
        ticker_ = std::make_unique<QTimer>();
        ticker_->setInterval(kFrameInterval);
        connect(ticker_.get(), &QTimer::timeout, this, &RecordingTime::refresh);
        ticker_->start();
    }
    refresh();
}

void RecordingTime::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Destroying the timer stops all polling while hidden, which isTicking reports.
    ticker_.reset();
}

void RecordingTime::refresh() {
    QString text = recordingTimeText(elapsed_());
    if (text_ != text) {
        text_ = std::move(text);
        update();
    }
}

QSize RecordingTime::sizeHint() const {
    const QFontMetrics metrics(font());
    // The width is measured on "00:00" plus 2 px of slack, so it stays fixed and the layout does
    // not shift as the digits change.
    return {kDot + kGap + metrics.horizontalAdvance(QStringLiteral("00:00")) + 2,
            std::max(kDot, metrics.height())};
}

void RecordingTime::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    // The dot is centred vertically: at a height of 16 it starts at y 3.
    painter.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));
    painter.setPen(tamber::onBrightness<QColor>(this, Qt::black, Qt::white));
    painter.drawText(rect().adjusted(kDot + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text_);
}

}  // namespace parlo
