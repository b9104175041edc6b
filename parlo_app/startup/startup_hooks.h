#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace platform_channels {
class PluginHost;
}

namespace parlo {

// The outside components start-up hands control to: the updater and the crash reporter.
struct StartupHooks {
    // Sets the feed, checks in the background, schedules the hourly check and answers the
    // updater's menu channel on the plug-in host. Awaited; an error is printed and start-up
    // goes on.
    std::function<QCoro::Task<>(platform_channels::PluginHost& host)> startUpdater;
    // A foreground check, asked for from the settings page; the updater shows its own result.
    std::function<void()> checkForUpdates;
    // Receives every error that escaped the app (its error zone). Called on the main thread.
    std::function<void(std::exception_ptr error, const QString& context)> reportCrash;
};

}  // namespace parlo
