#include "parlo_app/startup/parlo_program.h"

#include "parlo_app/blocs/dictation/text_insertion.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/startup/app_root.h"
#include "parlo_app/startup/first_frame_probe.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/settings_translucent_container.h"
#include "parlo_server/server_environment.h"
#include "quillpost/client/quillpost.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

namespace {
constexpr std::chrono::milliseconds kUpdaterDelay{2000};
}

ParloProgram::ParloProgram(StartupHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    window_ = std::make_unique<QWidget>();
    window_->setObjectName(QStringLiteral("parloWindow"));
    window_->setWindowTitle(QStringLiteral("Parlo"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    windowUtils_.attachWindow(window_.get());
}

ParloProgram::~ParloProgram() {
    // The UI observes the cores, the cores use the plug-ins: take them down in that order.
    delete root_;
    core_.reset();
    windowUtils_.attachWindow(nullptr);
    window_.reset();
    native_.reset();
    host_.shutdown();
}

QString pluginFolder() {
    return platform_channels::PluginHost::defaultPluginFolder();
}

void ParloProgram::loadPlugins() {
    const QStringList failures = host_.loadPlugins(
        pluginFolder(), {parlo_native_tools::kNativeToolsPlugin, quillpost::kQuillpostPlugin});
    for (const QString& failure : failures) {
        // Parlo still starts: without a plug-in only its features are missing.
        qDebug().noquote() << "Plug-in not loaded:" << failure;
    }
    parlo_native_tools::ParloNativeToolsPlatform::setInstance(
        std::make_shared<parlo_native_tools::ChannelParloNativeToolsPlatform>(&host_));
    quillpost::QuillpostPlatform::setInstance(
        std::make_unique<quillpost::MethodChannelQuillpost>(&host_));
    native_ = std::make_unique<NativeServices>(NativeServices{
        .hotkeys = hotkeys_,
        .usbHid = usbHid_,
        .autoPaste = [](AppSettingsBloc& settings) { return textInsertionAutoPaste(settings); },
    });
}

QCoro::Task<> ParloProgram::start() {
    QPointer self(this);
    if (hooks_.reportCrash) {
        tamber::setUncaughtErrorHandler(hooks_.reportCrash);
    }
    loadPlugins();

    co_await DesktopWindowUtils::initialize();
    if (!self) {
        co_return;
    }

    auto core = co_await buildAppCore(ServerEnvironment::current(), platformStores(), *native_);
    if (!self) {
        co_return;
    }
    core_ = std::move(core);
    if (hooks_.checkForUpdates) {
        connect(&core_->appInfo(), &AppInfoBloc::updateCheckRequested, this,
                [this] { hooks_.checkForUpdates(); });
    }

    // The see-through surface is a property of the native window: chosen once, before it
    // first shows. The background paints opaque when the setting is off.
    const std::optional<AppSettings>& settings = core_->settings().settings().value();
    window_->setAttribute(Qt::WA_TranslucentBackground, !settings || settings->translucent());
    tamber::initializeComponents();
    root_ = new AppRoot(*core_, programLoaderOptions(), window_.get());
    window_->layout()->addWidget(root_);
    connect(root_->loader(), &AppLoader::phaseChanged, root_,
            [this, reported = false](AppLoader::Phase phase) mutable {
                if (phase != AppLoader::Phase::loading && !std::exchange(reported, true)) {
                    reportFirstFrame(root_->background(), "first-view");
                    // Its network set-up holds the main thread for tens of milliseconds: not
                    // while the first view is being shown.
                    QTimer::singleShot(kUpdaterDelay, this, [this] {
                        tamber::unawaited(startUpdater(), QStringLiteral("starting the updater"));
                    });
                }
            });
    co_await DesktopWindowUtils::resize(kLoginWindowSize.width(), kLoginWindowSize.height());
    // Whatever shows first: the loading view while the stored session is read, or at once the
    // overview or the signed-in app.
    reportFirstFrame(root_->background(), "first-frame");
    window_->show();
}

QCoro::Task<> ParloProgram::startUpdater() {
    if (!hooks_.startUpdater) {
        co_return;
    }
    try {
        co_await hooks_.startUpdater(host_);
    } catch (...) {
        qDebug().noquote() << "Starting the updater failed:"
                           << tamber::describeError(std::current_exception());
    }
}

QWidget* ParloProgram::currentView() const {
    return root_ ? root_->loader()->currentView() : nullptr;
}

void ParloProgram::bringToFront() {
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace parlo
