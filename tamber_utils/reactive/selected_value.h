#pragma once

#include "tamber_utils/utils/display_string.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <type_traits>

namespace tamber {

// Tells "not known yet" (no wrapper, e.g. an empty std::optional<SelectedValue<T>>) from
// "known to be absent" (a wrapper whose value is null). T is usually itself nullable.
template <typename T>
struct SelectedValue {
    T value;

    QString toString() const {
        return QStringLiteral("SelectedValue(value: ") + toDisplayString(value) + QLatin1Char(')');
    }
};

template <typename T>
SelectedValue(T) -> SelectedValue<T>;

template <typename T, typename U>
requires requires(const T& t, const U& u) {
    { t == u } -> std::convertible_to<bool>;
}
bool operator==(const SelectedValue<T>& left, const SelectedValue<U>& right) {
    return &left == static_cast<const void*>(&right) || left.value == right.value;
}

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
size_t hashValue(const T& value, size_t seed) {
    if constexpr (IsOptional<T>::value) {
        return value ? hashValue(*value, seed) : seed;
    } else {
        using ::qHash;
        return qHash(value, seed);
    }
}
}  // namespace detail

template <typename T>
size_t qHash(const std::optional<T>& value, size_t seed = 0) {
    return detail::hashValue(value, seed);
}

// The hash of the wrapped value.
template <typename T>
size_t qHash(const SelectedValue<T>& selected, size_t seed = 0) {
    return detail::hashValue(selected.value, seed);
}

}  // namespace tamber
