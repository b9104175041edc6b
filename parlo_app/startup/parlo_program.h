#pragma once

#include "parlo_app/core/app_core.h"
#include "parlo_app/core/native_services.h"
#include "parlo_app/startup/single_instance.h"
#include "parlo_app/startup/startup_hooks.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_native_tools/client/native_tools_client.h"
#include "platform_channels/host/plugin_host.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

namespace parlo {

class AppRoot;

// The running application: plug-ins, window, process-wide core and the UI on top, torn down
// in the reverse order.
class ParloProgram : public QObject {
    Q_OBJECT
public:
    explicit ParloProgram(StartupHooks hooks, QObject* parent = nullptr);
    ~ParloProgram() override;

    // The start-up steps; the window shows at the end.
    QCoro::Task<> start();

    QWidget& window() { return *window_; }
    AppCore* core() const { return core_.get(); }
    // The app on screen (loading, signed out or signed in), carrying its theme and language;
    // null before start-up has built it.
    QWidget* currentView() const;

    // Brings the window to the front (a second start asked for it).
    void bringToFront();

private:
    void loadPlugins();
    QCoro::Task<> startUpdater();

    StartupHooks hooks_;
    platform_channels::PluginHost host_;
    parlo_native_tools::HotkeyService hotkeys_;
    parlo_native_tools::UsbHidService usbHid_;
    std::unique_ptr<NativeServices> native_;
    DesktopWindowUtils windowUtils_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<AppCore> core_;
    AppRoot* root_ = nullptr;
};

// Where the plug-in libraries are: $PARLO_PLUGIN_DIR, else "plugins" beside the program.
QString pluginFolder();

}  // namespace parlo
