#pragma once

#include "platform_channels/binary_messenger.h"
#include "platform_channels/encodable_value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform_channels {

// Sends the events of one listen to the listening side of one event channel.
class EventSink {
public:
    EventSink(BinaryMessenger* messenger, std::string channel)
        : messenger_(messenger), channel_(std::move(channel)) {}
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    void Success(const EncodableValue& event = EncodableValue());
    void Error(const std::string& code, const std::string& message = std::string(),
               const EncodableValue* details = nullptr);
    // Ends the stream; later events are dropped.
    void EndOfStream();

private:
    BinaryMessenger* messenger_;
    std::string channel_;
    bool ended_ = false;
};

// An error answered to a listen or a cancel.
struct StreamHandlerError {
    std::string code;
    std::string message;
    std::optional<EncodableValue> details;
};

// The listen and cancel steps of an event channel. An empty optional means success.
struct StreamHandler {
    std::function<std::optional<StreamHandlerError>(const EncodableValue& arguments,
                                                    std::unique_ptr<EventSink> events)>
        on_listen;
    std::function<std::optional<StreamHandlerError>(const EncodableValue& arguments)> on_cancel;
};

// A named event channel on a messenger, with the standard method codec. The channel object may
// be discarded after installing its handler; the handler stays with the messenger.
class EventChannel {
public:
    EventChannel(BinaryMessenger* messenger, std::string name)
        : messenger_(messenger), name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // An empty handler (both steps unset) removes the channel's handler.
    void SetStreamHandler(StreamHandler handler) const;

private:
    BinaryMessenger* messenger_;
    std::string name_;
};

}  // namespace platform_channels
