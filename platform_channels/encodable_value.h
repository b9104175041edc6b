#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform_channels {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// One value of the standard method codec. Integers that fit 32 bits travel as int32_t.
using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap, std::vector<float>>;

// Holds the variant as a member: deriving from std::variant would make the C++20 comparison
// of this recursive type depend on itself.
class EncodableValue {
public:
    EncodableValue() = default;
    template <typename T,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EncodableValue> &&
                                          std::is_constructible_v<EncodableVariant, T&&>>>
    EncodableValue(T&& value) : value_(std::forward<T>(value)) {}
    // Without this a string literal could pick the bool alternative.
    EncodableValue(const char* text) : value_(std::string(text)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }

    template <typename T>
    const T* Get() const {
        return std::get_if<T>(&value_);
    }

    const EncodableVariant& variant() const { return value_; }

    // Identity as the wire sees it: an integer is one value whatever its width (the encoder
    // sends a small 64-bit integer as 32-bit), and floating point numbers compare by their
    // bits in IEEE total order, so NaN keys stay apart and -0.0 differs from 0.0. Each pair
    // of nodes is visited once, so comparing costs at most the size of the smaller value.
    friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
        return Compare(a, b) == 0;
    }
    friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }
    friend bool operator<(const EncodableValue& a, const EncodableValue& b) {
        return Compare(a, b) < 0;
    }
    // Negative, zero or positive.
    static int Compare(const EncodableValue& a, const EncodableValue& b);

private:
    EncodableVariant value_;
};

// Looks up a text key in a map value; null when `value` is not a map or lacks the key.
inline const EncodableValue* FindKey(const EncodableValue& value, const char* key) {
    const auto* map = value.Get<EncodableMap>();
    if (!map) {
        return nullptr;
    }
    const auto it = map->find(EncodableValue(std::string(key)));
    return it == map->end() ? nullptr : &it->second;
}

// A readable form for diagnostics (stderr lines of the channel layer).
std::string ToDebugString(const EncodableValue& value);

}  // namespace platform_channels
