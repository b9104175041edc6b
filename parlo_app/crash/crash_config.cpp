/*
 * Builds the crash configuration from build-time defaults, letting environment variables replace
 * the endpoint and project key, while the reports folder always lies under the app's local data
 * location.
 */
#include "parlo_app/crash/crash_config.h"

#include <QDir>
#include <QStandardPaths>

namespace parlo {

namespace {

// An unset variable, or one holding only whitespace, yields the built-in value; otherwise the
// trimmed value wins.
QString configured(const char* variable, const QString& builtIn) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? builtIn : value;
}

}  // namespace

CrashConfig CrashConfig::current() {
    return CrashConfig{
        .endpoint = QUrl(configured("PARLO_CRASH_ENDPOINT", QStringLiteral(PARLO_CRASH_ENDPOINT))),
        .projectKey =
            configured("PARLO_CRASH_PROJECT_KEY", QStringLiteral(PARLO_CRASH_PROJECT_KEY)).toUtf8(),
        .reportsFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                .filePath(QStringLiteral("crash_reports")),
    };
}

}  // namespace parlo
