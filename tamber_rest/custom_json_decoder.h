#pragma once

#include "tamber_rest/decoding_error.h"
#include "tamber_rest/generated_mapping.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <type_traits>
#include <vector>

namespace tamber::rest {

namespace detail {
template <typename T>
struct ListOf : std::false_type {};
template <typename U>
struct ListOf<QList<U>> : std::true_type {
    using Element = U;
};
template <typename U>
struct ListOf<std::vector<U>> : std::true_type {
    using Element = U;
};

template <typename T>
concept GeneratedModel = requires(const QJsonObject& json) {
    { T::fromJson(json) } -> std::same_as<T>;
    { T::kTypeName } -> std::convertible_to<const char*>;
};

QString jsonKindName(const QJsonValue& value);
}  // namespace detail

// Turns decoded JSON into the expected type using a generated mapping for model objects.
class CustomJsonDecoder {
public:
    explicit CustomJsonDecoder(const GeneratedMapping& mapping) : mapping_(mapping) {}

    template <typename T>
    T decode(const QJsonValue& value) const {
        if constexpr (std::is_same_v<T, QJsonValue>) {
            return value;  // any JSON value
        } else if constexpr (detail::ListOf<T>::value) {
            if (!value.isArray()) {
                throw DecodingError(QStringLiteral("Expected a list but got ") +
                                    detail::jsonKindName(value));
            }
            T list;
            for (const QJsonValue& element : value.toArray()) {
                if (!element.isNull()) {
                    list.push_back(decode<typename detail::ListOf<T>::Element>(element));
                }
            }
            return list;
        } else if constexpr (std::is_same_v<T, QJsonObject>) {
            if (value.isObject()) {
                return value.toObject();
            }
            throw DecodingError(QStringLiteral("Expected a map but got ") +
                                detail::jsonKindName(value));
        } else if constexpr (std::is_same_v<T, bool>) {
            if (value.isBool()) {
                return value.toBool();
            }
            throw DecodingError(QStringLiteral("Expected bool but got ") +
                                detail::jsonKindName(value));
        } else if constexpr (std::is_same_v<T, double>) {
            if (value.isDouble()) {
                return value.toDouble();
            }
            throw DecodingError(QStringLiteral("Expected double but got ") +
                                detail::jsonKindName(value));
        } else if constexpr (std::is_same_v<T, QString>) {
            if (value.isString()) {
                return value.toString();
            }
            throw DecodingError(QStringLiteral("Expected String but got ") +
                                detail::jsonKindName(value));
        } else {
            static_assert(detail::GeneratedModel<T>, "not a decodable type");
            if (value.isArray()) {
                throw DecodingError(QStringLiteral("Expected ") + QLatin1String(T::kTypeName) +
                                    QStringLiteral(" but got a list"));
            }
            if (!value.isObject()) {
                throw DecodingError(QStringLiteral("Expected ") + QLatin1String(T::kTypeName) +
                                    QStringLiteral(" but got ") + detail::jsonKindName(value));
            }
            const auto* factory = mapping_.find(std::type_index(typeid(T)));
            if (!factory) {
                throw DecodingError(QStringLiteral("No factory registered for type ") +
                                    QLatin1String(T::kTypeName));
            }
            return std::any_cast<T>((*factory)(value.toObject()));
        }
    }

private:
    const GeneratedMapping& mapping_;
};

}  // namespace tamber::rest
