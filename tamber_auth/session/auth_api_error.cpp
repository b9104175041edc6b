#include "tamber_auth/session/auth_api_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tamber {

AuthApiError AuthApiError::parse(const std::optional<QString>& raw) {
    const QString text = raw.value_or(QStringLiteral("null"));
    if (raw) {
        const QJsonDocument document = QJsonDocument::fromJson(raw->toUtf8());
        const QJsonValue error = document.object().value(QStringLiteral("error"));
        const QJsonValue code = error.toObject().value(QStringLiteral("code"));
        const QJsonValue message = error.toObject().value(QStringLiteral("message"));
        if (document.isObject() && error.isObject() && code.isString() && message.isString()) {
            return {code.toString(), message.toString()};
        }
    }
    return {QStringLiteral("UNKNOWN_ERROR"), text};
}

QString AuthApiError::toString() const {
    return QStringLiteral("AuthApiError(errorCode: ") + errorCode + QStringLiteral(", message: ") +
           message + QLatin1Char(')');
}

}  // namespace tamber
