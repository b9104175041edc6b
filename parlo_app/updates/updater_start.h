#pragma once

#include "parlo_app/updates/updater.h"

#include <QCoroTask>

namespace platform_channels {
class PluginHost;
}

namespace parlo {

// The channel on which the native window host may ask for a manual check ("checkForUpdates").
inline constexpr char kUpdaterMenuChannel[] = "parlo/updater_menu";
inline constexpr std::chrono::seconds kUpdateCheckInterval{3600};

// Sets the feed, starts a quiet check without waiting for it, schedules the hourly check and
// answers the menu channel. Nothing here waits for the network.
QCoro::Task<> startUpdater(Updater& updater, QUrl feedUrl, platform_channels::PluginHost* host);

}  // namespace parlo
