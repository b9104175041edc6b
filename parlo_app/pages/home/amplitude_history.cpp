/*
 * Turns the stream of recording levels into a fixed row of bars. The constructor subscribes to the
 * amplitudes subject. Each new list is cut down by generateAmplitudeList to its last
 * kAmplitudeSlots entries and stored in slots_, and a repaint is queued. paintEvent walks the
 * slots and asks barRect, which in turn asks barHeight, where each bar goes. Drawing therefore
 * depends only on slots_ and the current width.
 */
#include "parlo_app/pages/home/amplitude_history.h"

#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace parlo {

AmplitudeSlots generateAmplitudeList(const std::optional<QList<double>>& levels) {
    AmplitudeSlots slots;
    // With no list at all, every slot stays empty, the same as before any recording.
    if (!levels) {
        return slots;
    }
    const qsizetype length = levels->size();
    for (int i = 0; i < kAmplitudeSlots; ++i) {
        // This lines up the newest level with the last slot. For example, with 30 levels, slot 70
        // gets index 0, while slots 0 to 69 get negative indices and stay empty.
        const qsizetype index = length - kAmplitudeSlots + i;
        if (index >= 0) {
            slots[static_cast<size_t>(i)] = levels->at(index);
        }
    }
    return slots;
}

AmplitudeHistory::AmplitudeHistory(
    const tamber::DataSubject<std::optional<QList<double>>>& amplitudes, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("amplitudeHistory"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tamber::observe(this, amplitudes, [this](const std::optional<QList<double>>& levels) {
        slots_ = generateAmplitudeList(levels);
        update();
    });
}

double AmplitudeHistory::barHeight(const std::optional<double>& level) {
    // For example, a level of 0.5 gives 10, and a level of 3 gives 60, which is clamped to 24. An
    // empty slot gives 0, which is raised to 2 so it still shows as a flat line.
    const double value = level.value_or(0.0) * 20.0;
    // A reading that is not a number draws as silence.
    return std::isnan(value) ? 2.0 : std::clamp(value, 2.0, double(kHeight));
}

QRectF AmplitudeHistory::barRect(int index) const {
    // At a width of 200 each slot is 2 px with 0.4 px margins on both sides, so each bar is 1.2 px
    // wide and centred vertically.
    const double slotWidth = double(width()) / kAmplitudeSlots;
    const double margin = slotWidth * 0.2;
    const double height = barHeight(slots_[static_cast<size_t>(index)]);
    return {index * slotWidth + margin, (kHeight - height) / 2.0, slotWidth - 2 * margin, height};
}

void AmplitudeHistory::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor filled = tamber::onBrightness<QColor>(this, Qt::black, Qt::white);
    const QColor empty = QColor(0x9E, 0x9E, 0x9E);
    for (int i = 0; i < kAmplitudeSlots; ++i) {
        // A slot holding any value, even 0, is filled; only an empty slot is grey.
        painter.setBrush(slots_[static_cast<size_t>(i)] ? filled : empty);
        painter.drawRect(barRect(i));
    }
}

}  // namespace parlo
