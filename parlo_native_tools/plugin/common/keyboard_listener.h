#pragma once

#include <cstdint>
#include <functional>

namespace parlo_native_tools::os {

enum class KeyStatus { down, up };

// "down" or "up", as sent to the application.
inline const char* KeyStatusText(KeyStatus status) {
    return status == KeyStatus::down ? "down" : "up";
}

// Receives one transition of one registered key (virtual-key code).
using KeyEventCallback = std::function<void(int32_t key_code, KeyStatus status)>;

// The global keyboard listener. It only observes: every key travels on to the focused
// application. Register and Clear run on the platform thread.
class KeyboardHook {
public:
    virtual ~KeyboardHook() = default;

    // Enters or overwrites the registration of `key_code`; starts listening if not yet.
    virtual void Register(int32_t key_code, KeyEventCallback callback) = 0;

    // Drops every registration and stops listening. Once it returns, no callback runs any more,
    // so the caller may release what the callbacks use.
    virtual void Clear() = 0;

    virtual bool installed() const = 0;
};

}  // namespace parlo_native_tools::os
