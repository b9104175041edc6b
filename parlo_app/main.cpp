#include "parlo_app/blocs/app_info/app_info_bloc.h"
#include "parlo_app/crash/click_fault.h"
#include "parlo_app/crash/crash_reporter.h"
#include "parlo_app/crash/error_zone_application.h"
#include "parlo_app/startup/parlo_program.h"
#include "parlo_app/startup/single_instance.h"
#include "parlo_app/updates/appcast_updater.h"
#include "parlo_app/updates/update_config.h"
#include "parlo_app/updates/update_notice.h"
#include "parlo_app/updates/updater_start.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"

#include <QDir>
#include <QOperatingSystemVersion>
#include <QStandardPaths>

namespace {

parlo::AppcastUpdater::Options updaterOptions(const parlo::UpdateConfig& config) {
    const tamber::PackageInfo running = parlo::AppInfoBloc::buildPackageInfo();
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    return {
        .publicKey = config.publicKey,
        .currentVersion = running.version,
        .currentBuild = running.buildNumber,
        .systemVersion = QStringLiteral("%1.%2.%3")
                             .arg(std::max(system.majorVersion(), 0))
                             .arg(std::max(system.minorVersion(), 0))
                             .arg(std::max(system.microVersion(), 0)),
        .downloadFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                              .filePath(QStringLiteral("updates")),
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    parlo::ErrorZoneApplication app(argc, argv);
    // Settings, data folders and the keyring entry are all named after these.
    QCoreApplication::setOrganizationName(QStringLiteral("Parlo"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("parlo.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Parlo"));

    parlo::SingleInstance instance(parlo::SingleInstance::defaultKey());
    if (!instance.claim()) {
        return 0;  // the running Parlo was asked to come to the front
    }
    // Read while the rest starts; the program waits for them before it builds its window.
    tamber::prepareComponentFonts();

    const tamber::PackageInfo running = parlo::AppInfoBloc::buildPackageInfo();
    parlo::CrashReporter crashReporter(parlo::CrashReporter::Options{
        .config = parlo::CrashConfig::current(),
        .version = running.version,
        .build = running.buildNumber,
    });
    crashReporter.install();
#ifndef NDEBUG
    parlo::ClickFault clickFault;
    if (qEnvironmentVariableIsSet("PARLO_TEST_THROW_ON_CLICK")) {
        app.installEventFilter(&clickFault);
    }
#endif

    const parlo::UpdateConfig updateConfig = parlo::UpdateConfig::current();
    parlo::AppcastUpdater updater(updaterOptions(updateConfig));
    parlo::ParloProgram program(parlo::StartupHooks{
        .startUpdater =
            [&updater, &updateConfig](platform_channels::PluginHost& host) {
                return parlo::startUpdater(updater, updateConfig.feedUrl, &host);
            },
        .checkForUpdates = [&updater] { updater.checkForUpdates(); },
        .reportCrash = [&crashReporter](
                           std::exception_ptr error,
                           const QString& context) { crashReporter.report(error, context); },
    });
    parlo::UpdateNotice notice(updater, &program.window(),
                               [&program] { return program.currentView(); });
    QObject::connect(&instance, &parlo::SingleInstance::activationRequested, &program,
                     &parlo::ParloProgram::bringToFront);
    tamber::unawaited(program.start(), QStringLiteral("starting Parlo"));
    // What earlier runs left behind; nothing waits for it.
    tamber::unawaited(crashReporter.sendPendingReports(), QStringLiteral("sending crash reports"));
    return app.exec();
}
