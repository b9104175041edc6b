#pragma once

#include <optional>
#include <type_traits>

namespace tamber::Utils {

// Null for a null value, otherwise transform(value). `transform` is not called for null.
template <typename T, typename F>
auto ifNotNull(const std::optional<T>& value, F&& transform)
    -> std::optional<std::decay_t<std::invoke_result_t<F, const T&>>> {
    if (!value) {
        return std::nullopt;
    }
    return std::forward<F>(transform)(*value);
}

template <typename T, typename F>
auto ifNotNull(T* value, F&& transform)
    -> std::optional<std::decay_t<std::invoke_result_t<F, T&>>> {
    if (!value) {
        return std::nullopt;
    }
    return std::forward<F>(transform)(*value);
}

}  // namespace tamber::Utils
