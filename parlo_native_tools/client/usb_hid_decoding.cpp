#include "parlo_native_tools/client/usb_hid_decoding.h"

#include <stdexcept>

namespace parlo_native_tools::decoding {

using platform_channels::EncodableMap;
using platform_channels::EncodableValue;

namespace {
[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("Expected ") + expected + " for \"" + key + "\"");
}
}  // namespace

const EncodableMap& asMap(const EncodableValue& value, const char* what) {
    const auto* map = value.Get<EncodableMap>();
    if (!map) {
        throw std::invalid_argument(std::string("Expected a map for ") + what);
    }
    return *map;
}

const EncodableValue* find(const EncodableMap& map, const char* key) {
    const auto it = map.find(EncodableValue(std::string(key)));
    return it == map.end() || it->second.IsNull() ? nullptr : &it->second;
}

int64_t asInt(const EncodableValue& value, const char* what) {
    if (const auto* small = value.Get<int32_t>()) {
        return *small;
    }
    if (const auto* large = value.Get<int64_t>()) {
        return *large;
    }
    wrongType(what, "an integer");
}

std::optional<int64_t> optionalInt(const EncodableMap& map, const char* key) {
    const auto* value = find(map, key);
    if (!value) {
        return std::nullopt;
    }
    return asInt(*value, key);
}

int64_t requiredInt(const EncodableMap& map, const char* key) {
    const auto value = optionalInt(map, key);
    if (!value) {
        throw std::invalid_argument(std::string("Missing \"") + key + "\"");
    }
    return *value;
}

std::optional<QString> optionalText(const EncodableMap& map, const char* key) {
    const auto* value = find(map, key);
    if (!value) {
        return std::nullopt;
    }
    const auto* text = value->Get<std::string>();
    if (!text) {
        wrongType(key, "a text");
    }
    return QString::fromStdString(*text);
}

QString requiredText(const EncodableMap& map, const char* key) {
    const auto value = optionalText(map, key);
    if (!value) {
        throw std::invalid_argument(std::string("Missing \"") + key + "\"");
    }
    return *value;
}

std::optional<bool> optionalBool(const EncodableMap& map, const char* key) {
    const auto* value = find(map, key);
    if (!value) {
        return std::nullopt;
    }
    const auto* flag = value->Get<bool>();
    if (!flag) {
        wrongType(key, "a boolean");
    }
    return *flag;
}

}  // namespace parlo_native_tools::decoding
