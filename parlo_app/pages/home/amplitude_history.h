#pragma once

#include "tamber_utils/reactive/data_subject.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

namespace parlo {

inline constexpr int kAmplitudeSlots = 100;
using AmplitudeSlots = std::array<std::optional<double>, kAmplitudeSlots>;

// The last 100 levels, newest in the last slot; a shorter list leaves the first slots empty.
AmplitudeSlots generateAmplitudeList(const std::optional<QList<double>>& levels);

// The level graph of the recording bar: 100 bars side by side, empty slots grey and flat.
class AmplitudeHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;

    explicit AmplitudeHistory(const tamber::DataSubject<std::optional<QList<double>>>& amplitudes,
                              QWidget* parent = nullptr);

    const AmplitudeSlots& levelSlots() const { return slots_; }
    // Level × 20 within 2 to 24; an empty slot counts as 0.
    static double barHeight(const std::optional<double>& level);
    // Where the bar of slot `index` is drawn at the current width.
    QRectF barRect(int index) const;

    QSize sizeHint() const override { return {200, kHeight}; }
    QSize minimumSizeHint() const override { return {kAmplitudeSlots, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmplitudeSlots slots_;
};

}  // namespace parlo
