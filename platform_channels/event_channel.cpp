/*
 * Connects a stream handler to a named channel over a BinaryMessenger. SetStreamHandler installs
 * one message handler that decodes "listen" and "cancel" calls and tracks whether a stream is
 * active in a flag shared by the closure. It answers each call with a success or error envelope.
 * On listen the handler receives an EventSink, which sends encoded events on the same channel
 * until EndOfStream sends an empty message and mutes that sink.
 */
#include "platform_channels/event_channel.h"

#include "platform_channels/standard_codec.h"

#include <iostream>

namespace platform_channels {

void EventSink::Success(const EncodableValue& event) {
    // After EndOfStream, events from this sink are dropped silently.
    if (ended_) {
        return;
    }
    const auto bytes = EncodeSuccessEnvelope(event);
    messenger_->Send(channel_, bytes.data(), bytes.size());
}

void EventSink::Error(const std::string& code, const std::string& message,
                      const EncodableValue* details) {
    if (ended_) {
        return;
    }
    const auto bytes = EncodeErrorEnvelope(code, message, details);
    messenger_->Send(channel_, bytes.data(), bytes.size());
}

void EventSink::EndOfStream() {
    if (ended_) {
        return;
    }
    // Set before sending so a repeated call sends nothing; the empty message marks the end of the
    // stream.
    ended_ = true;
    messenger_->Send(channel_, nullptr, 0);
}

namespace {

std::vector<uint8_t> Answer(const std::optional<StreamHandlerError>& error) {
    if (!error) {
        // No error gives a success envelope with no result value.
        return EncodeSuccessEnvelope();
    }
    return EncodeErrorEnvelope(error->code, error->message,
                               error->details ? &*error->details : nullptr);
}

}  // namespace

void EventChannel::SetStreamHandler(StreamHandler handler) const {
    // A handler with neither callback unregisters the channel instead.
    if (!handler.on_listen && !handler.on_cancel) {
        messenger_->SetMessageHandler(name_, nullptr);
        return;
    }
    // Handler and flag live on the heap so every call of the closure sees the same state.
    auto shared = std::make_shared<StreamHandler>(std::move(handler));
    auto listening = std::make_shared<bool>(false);
    messenger_->SetMessageHandler(
        name_, [messenger = messenger_, name = name_, shared, listening](
                   const uint8_t* message, size_t size, BinaryReply reply) {
            const auto call = DecodeMethodCall(message, size);
            if (!call) {
                std::cerr << "Unable to construct method call from message on channel: " << name
                          << std::endl;
                // An empty reply means "not handled", the same answer as for an unknown method.
                reply(nullptr, 0);
                return;
            }
            const auto& method = call->method_name();
            if (method == "listen") {
                // A second listen while active first cancels the old stream with null arguments; a
                // cancel error is only logged and the new listen proceeds.
                if (*listening && shared->on_cancel) {
                    const auto error = shared->on_cancel(EncodableValue());
                    if (error) {
                        std::cerr << "Failed to cancel existing stream: " << error->code << ", "
                                  << error->message << ", "
                                  << (error->details ? ToDebugString(*error->details) : "null")
                                  << std::endl;
                    }
                }
                *listening = false;
                std::optional<StreamHandlerError> error;
                if (shared->on_listen) {
                    error = shared->on_listen(call->arguments(),
                                              std::make_unique<EventSink>(messenger, name));
                }
                // A failed listen registers nothing, so the channel is not listening.
                *listening = !error;
                const auto bytes = Answer(error);
                reply(bytes.data(), bytes.size());
            } else if (method == "cancel") {
                std::vector<uint8_t> bytes;
                // Cancel without an active stream answers with an error envelope and calls no
                // callback.
                if (*listening) {
                    std::optional<StreamHandlerError> error;
                    if (shared->on_cancel) {
                        error = shared->on_cancel(call->arguments());
                    }
                    *listening = false;
                    bytes = Answer(error);
                } else {
                    bytes = EncodeErrorEnvelope("error", "No active stream to cancel");
                }
                reply(bytes.data(), bytes.size());
            } else {
                reply(nullptr, 0);
            }
        });
}

}  // namespace platform_channels
