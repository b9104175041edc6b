/*
 * Builds the update configuration from build-time values. The release server can be replaced at
 * run time, and the signing key only in debug builds. A key that is not exactly 32 bytes of base64
 * becomes empty, which keeps updates off.
 */
#include "parlo_app/updates/update_config.h"

#include <QDebug>

namespace parlo {

namespace {

// Surrounding whitespace is trimmed, and any invalid base64 character rejects the whole key.
QByteArray decodeKey(const QString& base64) {
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) {
        // Only a key that was actually given is reported; an empty key turns updates off silently.
        if (!base64.trimmed().isEmpty()) {
            qDebug() << "The update signing key is not 32 bytes of base64; updates are off";
        }
        return {};
    }
    return decoded.decoded;
}

}  // namespace

UpdateConfig UpdateConfig::current() {
    QString server = QStringLiteral(PARLO_RELEASE_SERVER_URL);
    const QString serverOverride = qEnvironmentVariable("PARLO_RELEASE_SERVER_URL").trimmed();
    if (!serverOverride.isEmpty()) {
        server = serverOverride;
    }
    // Stripping every trailing slash keeps exactly one before kAppcastPath, which starts with '/'.
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    QString key = QStringLiteral(PARLO_UPDATE_PUBLIC_KEY);
#ifndef NDEBUG
    // Set but empty still replaces the key, which then decodes to empty and turns updates off.
    if (qEnvironmentVariableIsSet("PARLO_UPDATE_PUBLIC_KEY")) {
        key = qEnvironmentVariable("PARLO_UPDATE_PUBLIC_KEY");
    }
#endif
    return UpdateConfig{
        .feedUrl = QUrl(server + QLatin1String(kAppcastPath)),
        .publicKey = decodeKey(key),
    };
}

}  // namespace parlo
