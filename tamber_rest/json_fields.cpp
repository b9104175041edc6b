#include "tamber_rest/json_fields.h"

namespace tamber::rest::fields {

namespace {
[[noreturn]] void fail(const QString& key, const char* model, const char* expected) {
    throw DecodingError(QLatin1String(model) + QStringLiteral(": \"") + key +
                        QStringLiteral("\" must be ") + QLatin1String(expected));
}

Instant parseInstant(const QString& text, const QString& key, const char* model) {
    const auto instant = Instant::parseIso8601(text);
    if (!instant) {
        fail(key, model, "an ISO 8601 date-time");
    }
    return *instant;
}
}  // namespace

QString requireString(const QJsonObject& json, const QString& key, const char* model) {
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        fail(key, model, "a text");
    }
    return value.toString();
}

bool requireBool(const QJsonObject& json, const QString& key, const char* model) {
    const QJsonValue value = json.value(key);
    if (!value.isBool()) {
        fail(key, model, "a boolean");
    }
    return value.toBool();
}

double requireDouble(const QJsonObject& json, const QString& key, const char* model) {
    const QJsonValue value = json.value(key);
    if (!value.isDouble()) {
        fail(key, model, "a number");
    }
    return value.toDouble();
}

QJsonObject requireObject(const QJsonObject& json, const QString& key, const char* model) {
    const QJsonValue value = json.value(key);
    if (!value.isObject()) {
        fail(key, model, "an object");
    }
    return value.toObject();
}

Instant requireInstant(const QJsonObject& json, const QString& key, const char* model) {
    return parseInstant(requireString(json, key, model), key, model);
}

std::optional<QString> optionalString(const QJsonObject& json, const QString& key,
                                      const char* model) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, model, "a text or null");
    }
    return value.toString();
}

std::optional<Instant> optionalInstant(const QJsonObject& json, const QString& key,
                                       const char* model) {
    const auto text = optionalString(json, key, model);
    if (!text) {
        return std::nullopt;
    }
    return parseInstant(*text, key, model);
}

}  // namespace tamber::rest::fields
