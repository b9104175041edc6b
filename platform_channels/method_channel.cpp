/*
 * Connects method calls to a byte messenger by decoding each incoming message into a MethodCall
 * and passing it with a one-shot MethodResult around the reply. Outgoing calls are encoded and
 * sent with the caller's reply callback unchanged.
 */
#include "platform_channels/method_channel.h"

#include "platform_channels/standard_codec.h"

#include <iostream>

namespace platform_channels {

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        messenger_->SetMessageHandler(name_, nullptr);
        return;
    }
    messenger_->SetMessageHandler(
        name_, [name = name_, handler = std::move(handler)](const uint8_t* message, size_t size,
                                                            BinaryReply reply) {
            auto call = DecodeMethodCall(message, size);
            if (!call) {
                std::cerr << "Unable to construct method call from message on channel " << name
                          << std::endl;
                // An undecodable message gets an empty reply, which the envelope decoder reads as
                // not implemented, so the sender still receives an answer.
                reply(nullptr, 0);
                return;
            }
            handler(*call, std::make_unique<MethodResult>(std::move(reply)));
        });
}

void MethodChannel::InvokeMethod(const std::string& method, const EncodableValue& arguments,
                                 BinaryReply on_reply) const {
    const auto bytes = EncodeMethodCall(MethodCall(method, arguments));
    messenger_->Send(name_, bytes.data(), bytes.size(), std::move(on_reply));
}

}  // namespace platform_channels
