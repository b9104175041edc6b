#include "parlo_app/updates/update_clock.h"

namespace parlo {

SystemUpdateClock::SystemUpdateClock(QObject* parent) : UpdateClock(parent) {
    timer_.setSingleShot(true);
    // An hour-long wait need not be exact; the coarse timer lets the system batch wake-ups.
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &UpdateClock::due);
}

void SystemUpdateClock::wakeAfter(std::chrono::milliseconds delay) {
    timer_.start(std::max(delay, std::chrono::milliseconds(0)));
}

}  // namespace parlo
