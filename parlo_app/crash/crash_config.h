#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace parlo {

// Where crash reports go, fixed at build time (PARLO_CRASH_ENDPOINT, PARLO_CRASH_PROJECT_KEY)
// and replaceable at run time by the environment variables of the same names (the devserver
// and the tests use them). Without a project key, reports stay on this machine.
struct CrashConfig {
    QUrl endpoint;
    QByteArray projectKey;
    QString reportsFolder;

    static CrashConfig current();
};

}  // namespace parlo
