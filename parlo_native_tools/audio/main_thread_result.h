#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace parlo::detail {

// A one-shot result produced on any thread and awaited by a coroutine on the main thread.
// The value is handed over and the coroutine resumed on the main thread's event loop, so the
// awaiting side never races with the producer.
template <typename T>
class MainThreadResult {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    MainThreadResult() : state_(std::make_shared<State>()) {}

    // Callable from any thread, once.
    void deliver(T value) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = state_, value = std::move(value)]() mutable {
                state->value = std::move(value);
                if (auto waiter = std::exchange(state->waiter, {})) {
                    waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    bool await_ready() const noexcept { return state_->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { state_->waiter = waiter; }
    T await_resume() { return std::move(*state_->value); }

private:
    std::shared_ptr<State> state_;
};

}  // namespace parlo::detail
