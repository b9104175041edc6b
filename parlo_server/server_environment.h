#pragma once

#include <QUrl>

namespace parlo {

// Where the services are. The backend URL is fixed at build time (PARLO_BACKEND_URL cache
// value); the environment variable PARLO_BACKEND_URL replaces it at run time, which is how
// the app reaches a local devserver.
struct ServerEnvironment {
    QUrl backendUrl;
    QUrl authApiUrl;  // the backend URL followed by "/auth"

    static ServerEnvironment current();
    static ServerEnvironment forBackendUrl(const QString& backendUrl);
    static QString builtInBackendUrl();
};

}  // namespace parlo
