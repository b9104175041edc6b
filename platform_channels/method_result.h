#pragma once

#include "platform_channels/binary_messenger.h"
#include "platform_channels/encodable_value.h"
#include "platform_channels/standard_codec.h"

#include <string>
#include <utility>

namespace platform_channels {

// The answer to one method call. It is sent exactly once: later answers are ignored, and a
// result dropped without an answer sends the not-implemented answer so the caller never waits
// forever.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;
    ~MethodResult() {
        if (!answered_) {
            NotImplemented();
        }
    }

    void Success(const EncodableValue& result = EncodableValue()) {
        Send(EncodeSuccessEnvelope(result));
    }
    void Error(const std::string& code, const std::string& message = std::string(),
               const EncodableValue* details = nullptr) {
        Send(EncodeErrorEnvelope(code, message, details));
    }
    void Error(const std::string& code, const std::string& message, const EncodableValue& details) {
        Send(EncodeErrorEnvelope(code, message, &details));
    }
    void NotImplemented() { Send({}); }

    bool answered() const { return answered_; }

private:
    void Send(const std::vector<uint8_t>& bytes) {
        if (answered_) {
            return;
        }
        answered_ = true;
        if (reply_) {
            reply_(bytes.data(), bytes.size());
        }
    }

    BinaryReply reply_;
    bool answered_ = false;
};

}  // namespace platform_channels
