#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace parlo {

// The outside components start-up hands control to: the updater and the crash reporter.
struct StartupHooks {
    // Sets the feed, checks in the background and schedules the hourly check. Awaited; an
    // error is printed and start-up goes on.
    std::function<QCoro::Task<>()> startUpdater;
    // A foreground check, asked for from the settings page; the updater shows its own result.
    std::function<void()> checkForUpdates;
    // Receives every error that escaped the app (its error zone). Called on the main thread.
    std::function<void(std::exception_ptr error, const QString& context)> reportCrash;
};

}  // namespace parlo
