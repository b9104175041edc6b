#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace parlo_native_tools::os {

// A callback shared between a worker thread and the thread that stops the worker. Reset()
// waits for a call in progress and makes every later call a no-op, so what the callback
// refers to may be released right after it, even when the worker is still running.
template <typename... Args>
class GuardedCallback {
public:
    explicit GuardedCallback(std::function<void(Args...)> callback)
        : callback_(std::move(callback)) {}

    void operator()(Args... args) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (callback_) {
            callback_(args...);
        }
    }

    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = nullptr;
    }

private:
    std::mutex mutex_;
    std::function<void(Args...)> callback_;
};

}  // namespace parlo_native_tools::os
