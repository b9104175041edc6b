#pragma once

#include "platform_channels/binary_messenger.h"
#include "platform_channels/encodable_value.h"
#include "platform_channels/standard_codec.h"

#include <exception>
#include <string>
#include <utility>

namespace platform_channels {

// The answer to one method call. It is sent exactly once: later answers are ignored, and a
// result dropped without an answer sends the not-implemented answer so the caller never waits
// forever; dropped by an exception thrown past it, it sends an error instead.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply)
        : reply_(std::move(reply)), uncaught_at_start_(std::uncaught_exceptions()) {}
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;
    ~MethodResult() {
        if (answered_) {
            return;
        }
        if (std::uncaught_exceptions() > uncaught_at_start_) {
            Error("error", "Unhandled exception in the method handler");
        } else {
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
    int uncaught_at_start_;
    bool answered_ = false;
};

}  // namespace platform_channels
