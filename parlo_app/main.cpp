#include "parlo_app/startup/crash_reporter.h"
#include "parlo_app/startup/parlo_program.h"
#include "parlo_app/startup/single_instance.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Settings, data folders and the keyring entry are all named after these.
    QCoreApplication::setOrganizationName(QStringLiteral("Parlo"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("parlo.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Parlo"));

    parlo::SingleInstance instance(parlo::SingleInstance::defaultKey());
    if (!instance.claim()) {
        return 0;  // the running Parlo was asked to come to the front
    }

    tamber::initializeComponents();
    parlo::ParloProgram program(parlo::StartupHooks{
        .startUpdater = {},
        .checkForUpdates = {},
        .reportCrash = parlo::CrashReporter::report,
    });
    QObject::connect(&instance, &parlo::SingleInstance::activationRequested, &program,
                     &parlo::ParloProgram::bringToFront);
    tamber::unawaited(program.start(), QStringLiteral("starting Parlo"));
    return app.exec();
}
