#include "tamber_auth/session/auth_session.h"

#include <QJsonDocument>

namespace tamber {

JsonObject AuthSession::toMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("token"), token},
            {QStringLiteral("expires_at"), expiresAt.toIso8601()}};
}

QString AuthSession::encode() const {
    return JsonValue(toMap()).toJsonText();
}

AuthSession AuthSession::fromMap(const QJsonObject& json) {
    const QJsonValue id = json.value(QStringLiteral("id"));
    const QJsonValue token = json.value(QStringLiteral("token"));
    const QJsonValue expiresAt = json.value(QStringLiteral("expires_at"));
    if (!id.isString() || !token.isString() || !expiresAt.isString()) {
        throw AuthSessionFormatError("stored session lacks id, token or expires_at as text");
    }
    const auto instant = tamber::rest::Instant::parseIso8601(expiresAt.toString());
    if (!instant) {
        throw AuthSessionFormatError("stored session has an invalid expires_at");
    }
    return {id.toString(), token.toString(), *instant};
}

AuthSession AuthSession::decode(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw AuthSessionFormatError("stored session is not a JSON object");
    }
    return fromMap(document.object());
}

QString AuthSession::toString() const {
    return QStringLiteral("AuthSession(expiresAt: ") + expiresAt.toIso8601() + QLatin1Char(')');
}

}  // namespace tamber
