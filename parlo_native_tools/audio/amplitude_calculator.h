#pragma once

#include <QList>

namespace parlo {

// Turns level readings in dB into smoothed display values between 0 and 1. One instance per
// recording, so smoothing never spans two recordings.
class AmplitudeCalculator {
public:
    static constexpr double kLowerBoundDb = -60.0;
    static constexpr int kMaxHistory = 200;

    // A reading that is not a number passes through as not a number.
    double addValue(double decibels);
    const QList<double>& history() const { return history_; }

private:
    QList<double> history_;
};

}  // namespace parlo
