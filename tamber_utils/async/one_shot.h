#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tamber {

// Hands one result from a producer on any thread to one coroutine on the main thread, which
// awaits result(). The waiter always resumes on a later turn of the event loop, never inside
// the call (or destructor) that settles the one-shot. Only the first result counts. Copies
// share the one result; when the last copy goes unsettled, the waiter gets std::nullopt.
template <typename T>
class OneShot {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        std::coroutine_handle<> waiter;
    };

    struct Sender {
        std::shared_ptr<State> state = std::make_shared<State>();
        std::atomic<bool> used = false;

        ~Sender() { settle(std::nullopt, nullptr); }

        void settle(std::optional<T> value, std::exception_ptr error) {
            auto* app = QCoreApplication::instance();
            if (used.exchange(true) || !app) {
                return;
            }
            auto deliver = [state = state, value = std::move(value), error]() mutable {
                state->value = std::move(value);
                state->error = error;
                state->settled = true;
                if (auto waiter = std::exchange(state->waiter, {})) {
                    waiter.resume();
                }
            };
            QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
        }
    };

public:
    // What the waiter co_awaits, as an rvalue: the value, or nothing when the one-shot was
    // dropped; a failure is rethrown. A waiter destroyed while suspended is never resumed.
    class Result {
    public:
        explicit Result(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Result(Result&&) noexcept = default;
        ~Result() {
            if (suspended_) {
                state_->waiter = {};
            }
        }
        bool await_ready() const noexcept { return state_->settled; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept {
            suspended_ = true;
            state_->waiter = waiter;
        }
        std::optional<T> await_resume() {
            if (state_->error) {
                std::rethrow_exception(state_->error);
            }
            return std::move(state_->value);
        }

    private:
        std::shared_ptr<State> state_;
        bool suspended_ = false;
    };

    // Callable from any thread.
    void complete(T value) const { sender_->settle(std::move(value), nullptr); }
    void fail(std::exception_ptr error) const { sender_->settle(std::nullopt, error); }
    bool isSettled() const { return sender_->used; }

    Result result() const { return Result(sender_->state); }

private:
    std::shared_ptr<Sender> sender_ = std::make_shared<Sender>();
};

}  // namespace tamber
