/*
 * Bridges the host's C registrar table to the C++ messenger and keeps one wrapper per registrar
 * handle. An outgoing reply travels as a heap PendingReply passed as C user data and taken back by
 * OnReply. Each incoming handler lives in a context pair that the messenger's map owns and that is
 * handed to the host for OnMessage. The manager creates wrappers on first lookup and deletes them
 * from the host's destruction callback.
 */
#include "platform_channels/plugin_registrar.h"

#include "platform_channels/c_boundary.h"
#include "platform_channels/standard_codec.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace platform_channels {

namespace {

struct PendingReply {
    BinaryReply reply;
};

void OnReply(const uint8_t* data, size_t size, void* user_data) {
    // Takes back ownership of the object Send allocated, so it is deleted when this call returns.
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(user_data));
    GuardCBoundary("Reply handler failed", [&] { pending->reply(data, size); });
}

// A handler that throws is answered with an error, unless it had answered already: the host
// waits for exactly one answer per message.
void OnMessage(const char* channel, const uint8_t* message, size_t size,
               PcResponseHandle* response, void* user_data) {
    auto* context = static_cast<std::pair<PcRegistrar*, BinaryMessageHandler>*>(user_data);
    PcRegistrar* registrar = context->first;
    // Created inside the guarded block, so if the failure comes before it exists, the error path
    // sees null and still answers.
    std::shared_ptr<std::atomic<bool>> answered;
    GuardCBoundary(
        channel,
        [&] {
            answered = std::make_shared<std::atomic<bool>>(false);
            context->second(message, size,
                            [registrar, response, answered](const uint8_t* reply,
                                                            size_t reply_size) {
                                // exchange lets only the first answer through, even when the
                                // handler's reply and the error path race on different threads.
                                if (!answered->exchange(true)) {
                                    registrar->send_response(registrar, response, reply,
                                                             reply_size);
                                }
                            });
        },
        [&](const char* what) {
            // Skips the error when the handler already replied, and otherwise marks the message
            // answered so a later reply from the handler is dropped.
            if (answered && answered->exchange(true)) {
                return;
            }
            const auto envelope =
                EncodeErrorEnvelope("error", std::string("Unhandled exception: ") + what);
            registrar->send_response(registrar, response, envelope.data(), envelope.size());
        });
}

}  // namespace

RegistrarMessenger::~RegistrarMessenger() {
    for (const auto& entry : handlers_) {
        // Unregistering first stops the host from calling OnMessage with a context this map is
        // about to free.
        registrar_->set_message_handler(registrar_, entry.first.c_str(), nullptr, nullptr);
    }
}

void RegistrarMessenger::Send(const std::string& channel, const uint8_t* message,
                              size_t message_size, BinaryReply reply) const {
    if (!reply) {
        registrar_->send(registrar_, channel.c_str(), message, message_size, nullptr, nullptr);
        return;
    }
    auto* pending = new PendingReply{std::move(reply)};
    registrar_->send(registrar_, channel.c_str(), message, message_size, OnReply, pending);
}

void RegistrarMessenger::SetMessageHandler(const std::string& channel,
                                           BinaryMessageHandler handler) {
    if (!handler) {
        registrar_->set_message_handler(registrar_, channel.c_str(), nullptr, nullptr);
        handlers_.erase(channel);
        return;
    }
    auto context = std::make_unique<std::pair<PcRegistrar*, BinaryMessageHandler>>(
        registrar_, std::move(handler));
    // The host is pointed at the new context before the map assignment frees any old one for this
    // channel, so it never holds a freed pair.
    registrar_->set_message_handler(registrar_, channel.c_str(), OnMessage, context.get());
    handlers_[channel] = std::move(context);
}

PluginRegistrar::PluginRegistrar(PcRegistrar* registrar)
    : messenger_(std::make_unique<RegistrarMessenger>(registrar)) {}

PluginRegistrar::~PluginRegistrar() {
    // Plug-ins go first: their listeners stop while the messenger is still there.
    plugins_.clear();
    messenger_.reset();
}

PluginRegistrarManager& PluginRegistrarManager::GetInstance() {
    // Never deleted, so destruction callbacks that arrive late in process shutdown still find a
    // live table.
    static PluginRegistrarManager* instance = new PluginRegistrarManager();
    return *instance;
}

PluginRegistrar* PluginRegistrarManager::GetRegistrar(PcRegistrar* registrar) {
    std::lock_guard lock(mutex_);
    auto it = registrars_.find(registrar);
    if (it != registrars_.end()) {
        return it->second.get();
    }
    auto wrapper = std::make_unique<PluginRegistrar>(registrar);
    auto* raw = wrapper.get();
    registrars_.emplace(registrar, std::move(wrapper));
    // Set only when the wrapper is first created, so repeated lookups of one handle install it
    // once.
    registrar->set_destruction_handler(registrar, &PluginRegistrarManager::OnRegistrarDestroyed);
    return raw;
}

void PluginRegistrarManager::OnRegistrarDestroyed(PcRegistrar* registrar) {
    GuardCBoundary("Releasing the plug-in failed", [registrar] { Release(registrar); });
}

void PluginRegistrarManager::Release(PcRegistrar* registrar) {
    auto& self = GetInstance();
    std::unique_ptr<PluginRegistrar> wrapper;
    {
        std::lock_guard lock(self.mutex_);
        auto it = self.registrars_.find(registrar);
        if (it == self.registrars_.end()) {
            return;
        }
        // The wrapper is moved out under the lock and destroyed after the lock is released, so
        // plug-in destructors never run while the mutex is held.
        wrapper = std::move(it->second);
        self.registrars_.erase(it);
    }
    wrapper.reset();
}

}  // namespace platform_channels
