#include "parlo_server/server_environment.h"

#include <QDebug>

namespace parlo {

QString ServerEnvironment::builtInBackendUrl() {
    return QStringLiteral(PARLO_DEFAULT_BACKEND_URL);
}

ServerEnvironment ServerEnvironment::forBackendUrl(const QString& backendUrl) {
    ServerEnvironment environment;
    environment.backendUrl = QUrl(backendUrl);
    environment.authApiUrl = QUrl(backendUrl + QStringLiteral("/auth"));
    return environment;
}

ServerEnvironment ServerEnvironment::current() {
    const QString override = qEnvironmentVariable("PARLO_BACKEND_URL").trimmed();
    if (!override.isEmpty()) {
        const QUrl url(override, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
            return forBackendUrl(override);
        }
        qDebug() << "PARLO_BACKEND_URL is not a valid URL; using the built-in backend";
    }
    return forBackendUrl(builtInBackendUrl());
}

}  // namespace parlo
