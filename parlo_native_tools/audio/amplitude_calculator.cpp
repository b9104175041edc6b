/*
 * Maps each dB reading onto 0 to 1, keeps at most kMaxHistory values, and blends the newest with
 * the two before it.
 */
#include "parlo_native_tools/audio/amplitude_calculator.h"

#include <cmath>

namespace parlo {

double AmplitudeCalculator::addValue(double decibels) {
    double value;
    if (std::isnan(decibels)) {
        value = decibels;
    } else {
        const double clamped = decibels > 0 ? 0.0 : decibels;
        // Readings above 0 count as 0 dB. For example, -30 dB gives (-30 + 60) / 60 = 0.5, and -60
        // dB or lower gives 0.
        value = clamped > kLowerBoundDb ? (clamped - kLowerBoundDb) / -kLowerBoundDb : 0.0;
    }
    history_.append(value);
    if (history_.size() > kMaxHistory) {
        history_.removeFirst();
    }
    const qsizetype count = history_.size();
    // The first two readings are returned unsmoothed.
    if (count < 3) {
        return value;
    }
    // Earlier entries already hold smoothed results, so this smooths recursively.
    const double smoothed =
        0.6 * history_[count - 1] + 0.3 * history_[count - 2] + 0.1 * history_[count - 3];
    history_[count - 1] = smoothed;
    return smoothed;
}

}  // namespace parlo
