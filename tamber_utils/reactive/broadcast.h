#pragma once

#include "tamber_utils/reactive/event_loop.h"
#include "tamber_utils/reactive/subscription.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace tamber::detail {

// Listener bookkeeping shared by DataSubject and Stream. Every event is delivered on a later
// turn of the event loop, in the order it was emitted, to the listeners present at emission.
template <typename T>
class Broadcast : public std::enable_shared_from_this<Broadcast<T>> {
public:
    struct Listener {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        bool active = true;
    };

    // Called when the first listener arrives and when the last one leaves.
    std::function<void()> onFirstListener;
    std::function<void()> onLastListenerGone;

    bool closed() const { return closed_; }
    bool hasListeners() const { return !listeners_.empty(); }

    Subscription subscribe(std::shared_ptr<Listener> listener) {
        if (closed_) {
            postToEventLoop([listener] {
                if (listener->active && listener->onDone) {
                    listener->active = false;
                    listener->onDone();
                }
            });
            return Subscription([listener] { listener->active = false; });
        }
        const auto id = nextId_++;
        const bool first = listeners_.empty();
        listeners_.emplace(id, listener);
        if (first && onFirstListener) {
            onFirstListener();
        }
        // The subscription holds the broadcast: a stream that nothing else owns (a mapped one)
        // lives as long as someone listens.
        return Subscription([self = this->shared_from_this(), id, listener] {
            listener->active = false;
            self->remove(id);
        });
    }

    void deliver(const std::shared_ptr<Listener>& listener, T value) {
        postToEventLoop([listener, value = std::move(value)] {
            if (listener->active && listener->onData) {
                listener->onData(value);
            }
        });
    }

    void emitData(const T& value) {
        if (closed_) {
            return;
        }
        for (const auto& [id, listener] : listeners_) {
            deliver(listener, value);
        }
    }

    void emitError(std::exception_ptr error) {
        if (closed_) {
            return;
        }
        for (const auto& [id, listener] : listeners_) {
            postToEventLoop([listener, error] {
                if (listener->active && listener->onError) {
                    listener->onError(error);
                }
            });
        }
    }

    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        auto listeners = std::exchange(listeners_, {});
        for (const auto& [id, listener] : listeners) {
            postToEventLoop([listener] {
                if (listener->active) {
                    listener->active = false;
                    if (listener->onDone) {
                        listener->onDone();
                    }
                }
            });
        }
        if (!listeners.empty() && onLastListenerGone) {
            onLastListenerGone();
        }
    }

private:
    void remove(quint64 id) {
        if (listeners_.erase(id) > 0 && listeners_.empty() && onLastListenerGone) {
            onLastListenerGone();
        }
    }

    std::map<quint64, std::shared_ptr<Listener>> listeners_;
    quint64 nextId_ = 0;
    bool closed_ = false;
};

}  // namespace tamber::detail
