#pragma once

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <variant>

namespace tamber {

class JsonValue;

// A JSON object whose keys keep the order they were added in. QJsonObject sorts its keys,
// but stored records and request bodies must come out with their keys in a fixed order.
using JsonObject = QList<QPair<QString, JsonValue>>;
using JsonArray = QList<JsonValue>;

class JsonValue {
public:
    JsonValue() : data_(nullptr) {}
    JsonValue(std::nullptr_t) : data_(nullptr) {}
    JsonValue(bool value) : data_(value) {}
    JsonValue(int value) : data_(static_cast<std::int64_t>(value)) {}
    JsonValue(std::int64_t value) : data_(value) {}
    JsonValue(long long value) : data_(static_cast<std::int64_t>(value)) {}
    JsonValue(double value) : data_(value) {}
    JsonValue(QString value) : data_(std::move(value)) {}
    JsonValue(const char*) = delete;  // say QStringLiteral to avoid surprises
    JsonValue(JsonArray value) : data_(std::move(value)) {}
    JsonValue(JsonObject value) : data_(std::move(value)) {}

    template <typename T>
    static JsonValue fromOptional(const std::optional<T>& value) {
        return value ? JsonValue(*value) : JsonValue();
    }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(data_); }

    // Compact text: no spaces, keys in insertion order, non-ASCII characters kept as they are.
    QString toJsonText() const;
    QByteArray toJsonBytes() const { return toJsonText().toUtf8(); }

    // For handing an ordered value to Qt APIs that take QJsonValue (key order is lost).
    QJsonValue toQJsonValue() const;

private:
    void appendTo(QString& out) const;
    std::variant<std::nullptr_t, bool, std::int64_t, double, QString, JsonArray, JsonObject> data_;
};

// Escapes a string as a JSON string literal, quotes included.
QString quoteJsonString(const QString& text);

}  // namespace tamber
