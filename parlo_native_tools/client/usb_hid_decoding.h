#pragma once

// Typed reads of the values the plug-in sends; shared by the event decoders.

#include "platform_channels/encodable_value.h"

#include <QString>

#include <optional>
#include <string>

namespace parlo_native_tools::decoding {

const platform_channels::EncodableMap& asMap(const platform_channels::EncodableValue& value,
                                             const char* what);
const platform_channels::EncodableValue* find(const platform_channels::EncodableMap& map,
                                              const char* key);
// An integer (32 or 64 bits); throws for another type or, unless optional, absence.
int64_t requiredInt(const platform_channels::EncodableMap& map, const char* key);
std::optional<int64_t> optionalInt(const platform_channels::EncodableMap& map, const char* key);
QString requiredText(const platform_channels::EncodableMap& map, const char* key);
std::optional<QString> optionalText(const platform_channels::EncodableMap& map, const char* key);
std::optional<bool> optionalBool(const platform_channels::EncodableMap& map, const char* key);
int64_t asInt(const platform_channels::EncodableValue& value, const char* what);

}  // namespace parlo_native_tools::decoding
