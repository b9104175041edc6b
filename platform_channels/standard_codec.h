#pragma once

#include "platform_channels/encodable_value.h"
#include "platform_channels/method_call.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform_channels {

// The standard message and method codec. Decoding never reads past the buffer and rejects a
// malformed message as a whole.
std::vector<uint8_t> EncodeMessage(const EncodableValue& value);
std::optional<EncodableValue> DecodeMessage(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
std::optional<MethodCall> DecodeMethodCall(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& result = EncodableValue());
std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                         const EncodableValue* details = nullptr);

// A decoded method answer.
struct MethodResponse {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    EncodableValue result;  // success
    std::string code;       // error
    std::optional<std::string> message;
    EncodableValue details;
};

// An empty buffer is the not-implemented answer; nullopt when the envelope is malformed.
std::optional<MethodResponse> DecodeEnvelope(const uint8_t* data, size_t size);

}  // namespace platform_channels
