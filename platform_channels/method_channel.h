#pragma once

#include "platform_channels/binary_messenger.h"
#include "platform_channels/method_call.h"
#include "platform_channels/method_result.h"

#include <functional>
#include <memory>
#include <string>

namespace platform_channels {

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A named channel of method calls on a messenger, using the standard method codec. The channel
// object may be discarded after installing its handler; the handler stays with the messenger.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, std::string name)
        : messenger_(messenger), name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    void SetMethodCallHandler(MethodCallHandler handler) const;

    // Calls a method on the other side; `on_reply` receives the raw answer envelope.
    void InvokeMethod(const std::string& method, const EncodableValue& arguments,
                      BinaryReply on_reply = nullptr) const;

private:
    BinaryMessenger* messenger_;
    std::string name_;
};

}  // namespace platform_channels
