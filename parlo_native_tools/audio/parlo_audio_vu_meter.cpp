#include "parlo_native_tools/audio/parlo_audio_vu_meter.h"

#include "tamber_utils/reactive/observe.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace parlo {

ParloAudioVuMeter::ParloAudioVuMeter(const tamber::DataSubject<QList<double>>& levels,
                                     QWidget* parent)
    : QWidget(parent) {
    setFixedSize(kSize, kSize);
    tamber::observe(this, levels, [this](const QList<double>& values) {
        if (!values.isEmpty()) {
            value_ = values.last();
            update();
        }
    });
}

void ParloAudioVuMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, kSize, 0, 0);
    gradient.setColorAt(0, Qt::green);
    gradient.setColorAt(1, Qt::red);
    painter.fillRect(QRect(0, 0, kSize, kSize), gradient);
    // Values outside 0..1 (or not a number) would draw outside the square.
    const double level = std::isnan(value_) ? 0.0 : std::clamp(value_, 0.0, 1.0);
    const double height = level * kSize;
    painter.fillRect(QRectF(0, kSize - height, kSize, height), QColor::fromRgba(0xFF373737));
}

}  // namespace parlo
