/*
 * Gives EncodableValue one total order that serves as both equality and map-key order. Compare
 * ranks the variant kinds first, with both integer widths sharing one rank. Within a kind it
 * compares integers by widened value, floating point numbers by their bits, and strings and
 * scalars directly. Lists and maps go element by element through the helpers, which call back into
 * Compare for nested values.
 */
#include "platform_channels/encodable_value.h"

#include <cstring>
#include <type_traits>

namespace platform_channels {

namespace {

template <typename T>
int Order(const T& a, const T& b) {
    // Needs only operator<; the result is always -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// IEEE 754 total order: the bits read as sign and magnitude.
int TotalOrder(double a, double b) {
    int64_t x = 0;
    int64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    // For a negative number the shift gives all ones, so the magnitude bits flip and larger
    // magnitudes sort lower, while positives are unchanged. Example: -0.0 reads as INT64_MIN and
    // becomes -1, while 0.0 stays 0, so -0.0 orders before 0.0.
    x ^= (x >> 63) & INT64_MAX;
    y ^= (y >> 63) & INT64_MAX;
    return Order(x, y);
}

int TotalOrder(float a, float b) {
    int32_t x = 0;
    int32_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    x ^= (x >> 31) & INT32_MAX;
    y ^= (y >> 31) & INT32_MAX;
    return Order(x, y);
}

template <typename T>
int CompareElement(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return TotalOrder(a, b);
    } else if constexpr (std::is_same_v<T, EncodableValue>) {
        return EncodableValue::Compare(a, b);
    } else {
        return Order(a, b);
    }
}

// Lexicographic, one comparison per element pair.
template <typename T>
int CompareSequence(const std::vector<T>& a, const std::vector<T>& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        if (const int order = CompareElement(a[i], b[i])) {
            return order;
        }
    }
    // A prefix orders before the longer sequence, e.g. {1, 2} before {1, 2, 3}.
    return Order(a.size(), b.size());
}

int CompareMaps(const EncodableMap& a, const EncodableMap& b) {
    auto x = a.begin();
    auto y = b.begin();
    // Both maps iterate in key order, so entries pair by position, comparing key then value.
    for (; x != a.end() && y != b.end(); ++x, ++y) {
        if (const int order = EncodableValue::Compare(x->first, y->first)) {
            return order;
        }
        if (const int order = EncodableValue::Compare(x->second, y->second)) {
            return order;
        }
    }
    return Order(a.size(), b.size());
}

// The order of kinds: the variant's, except that both integer widths share one rank.
size_t Rank(const EncodableVariant& value) {
    const size_t index = value.index();
    // Folds int64_t (index 3) onto int32_t (index 2), as the static_assert in Compare pins down.
    return index == 3 ? 2 : index;
}

int64_t Integer(const EncodableVariant& value) {
    if (const auto* small = std::get_if<int32_t>(&value)) {
        return *small;
    }
    return std::get<int64_t>(value);
}

}  // namespace

int EncodableValue::Compare(const EncodableValue& a, const EncodableValue& b) {
    static_assert(std::is_same_v<std::variant_alternative_t<2, EncodableVariant>, int32_t> &&
                  std::is_same_v<std::variant_alternative_t<3, EncodableVariant>, int64_t>);
    const EncodableVariant& x = a.value_;
    const EncodableVariant& y = b.value_;
    if (const int order = Order(Rank(x), Rank(y))) {
        return order;
    }
    if (Rank(x) == 2) {
        // Widening lets int32_t 5 and int64_t 5 compare equal.
        return Order(Integer(x), Integer(y));
    }
    return std::visit(
        [&y](const auto& left) -> int {
            using V = std::decay_t<decltype(left)>;
            // Equal ranks outside the integer rank mean the same alternative, so this get cannot
            // throw.
            const auto& right = std::get<V>(y);
            if constexpr (std::is_same_v<V, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<V, double>) {
                return TotalOrder(left, right);
            } else if constexpr (std::is_same_v<V, std::string>) {
                return left.compare(right) < 0 ? -1 : (left == right ? 0 : 1);
            } else if constexpr (std::is_same_v<V, EncodableMap>) {
                return CompareMaps(left, right);
            } else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int32_t> ||
                                 std::is_same_v<V, int64_t>) {
                return Order(left, right);
            } else {
                return CompareSequence(left, right);
            }
        },
        x);
}

}  // namespace platform_channels
