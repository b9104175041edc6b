/*
 * Gives each recording status a fixed name, provides a millisecond steady-clock source, and
 * implements a stopwatch that sums running intervals read from an injected clock.
 */
#include "parlo_app/blocs/dictation/dictation_types.h"

namespace parlo {

QString toName(DictationRecordingStatus status) {
    switch (status) {
        case DictationRecordingStatus::initial:
            return QStringLiteral("initial");
        case DictationRecordingStatus::recording:
            return QStringLiteral("recording");
        case DictationRecordingStatus::loadingData:
            return QStringLiteral("loadingData");
        case DictationRecordingStatus::converting:
            return QStringLiteral("converting");
        case DictationRecordingStatus::finished:
            return QStringLiteral("finished");
        case DictationRecordingStatus::error:
            return QStringLiteral("error");
    }
    // Reached only for a value outside the listed enumerators; it returns an empty string.
    return {};
}

MonotonicClock steadyClock() {
    return [] {
        // Truncates to whole milliseconds since the clock's epoch; only differences between
        // readings carry meaning.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

void Stopwatch::start() {
    // Starting a stopwatch that is already running keeps its original start time.
    if (!startedAt_) {
        startedAt_ = clock_();
    }
}

void Stopwatch::stop() {
    if (startedAt_) {
        // Adds the interval that just ended. For example, started at 1000 ms and stopped at 1180
        // ms, the accumulated time grows by 180 ms.
        accumulated_ += clock_() - *startedAt_;
        startedAt_.reset();
    }
}

void Stopwatch::reset() {
    accumulated_ = std::chrono::milliseconds{0};
    // A running stopwatch restarts its interval at the current time and keeps running; a stopped
    // one stays stopped at zero.
    if (startedAt_) {
        startedAt_ = clock_();
    }
}

std::chrono::milliseconds Stopwatch::elapsed() const {
    return startedAt_ ? accumulated_ + (clock_() - *startedAt_) : accumulated_;
}

}  // namespace parlo
