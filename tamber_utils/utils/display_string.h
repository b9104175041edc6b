#pragma once

#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>

namespace tamber {

// The text form of a value as records print their fields: null for an absent value.
template <typename T>
QString toDisplayString(const T& value) {
    if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else if constexpr (requires { value.toString(); }) {
        return value.toString();
    } else if constexpr (requires {
                             *value;
                             static_cast<bool>(value);
                         }) {
        return value ? toDisplayString(*value) : QStringLiteral("null");
    } else {
        static_assert(sizeof(T) == 0, "no text form for this type");
    }
}

inline QString toDisplayString(std::nullopt_t) {
    return QStringLiteral("null");
}

}  // namespace tamber
