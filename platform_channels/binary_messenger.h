#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform_channels {

// Answers one message. An empty answer (size 0) means "not handled".
using BinaryReply = std::function<void(const uint8_t* reply, size_t reply_size)>;
using BinaryMessageHandler =
    std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>;

// Sends and receives encoded messages by channel name.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    virtual void Send(const std::string& channel, const uint8_t* message, size_t message_size,
                      BinaryReply reply = nullptr) const = 0;
    // An empty handler removes the channel's handler.
    virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace platform_channels
