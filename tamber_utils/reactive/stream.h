#pragma once

#include "tamber_utils/reactive/broadcast.h"

#include <exception>
#include <functional>
#include <memory>

namespace tamber {

template <typename T>
class StreamController;

// A broadcast stream of events (database watches, channel events, level readings). Listeners
// receive what is emitted after they subscribe, on a later turn of the event loop; errors do
// not end the stream. Copies share the same source.
template <typename T>
class Stream {
public:
    using DataCallback = std::function<void(const T&)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    using DoneCallback = std::function<void()>;

    [[nodiscard]] Subscription listen(DataCallback onData, ErrorCallback onError = {},
                                      DoneCallback onDone = {}) const {
        auto listener = std::make_shared<typename detail::Broadcast<T>::Listener>();
        listener->onData = std::move(onData);
        listener->onError = std::move(onError);
        listener->onDone = std::move(onDone);
        return broadcast_->subscribe(listener);
    }

private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<detail::Broadcast<T>> broadcast)
        : broadcast_(std::move(broadcast)) {}
    std::shared_ptr<detail::Broadcast<T>> broadcast_;
};

// The producing side of a Stream. `onListen` runs when the first listener arrives and
// `onCancel` when the last one leaves (or the controller closes with listeners), so a producer
// can start and stop its source on demand. Both may run again for a later first listener.
// A producer that may die before its streams must guard what the hooks capture.
template <typename T>
class StreamController {
public:
    explicit StreamController(std::function<void()> onListen = {},
                              std::function<void()> onCancel = {})
        : broadcast_(std::make_shared<detail::Broadcast<T>>()) {
        broadcast_->onFirstListener = std::move(onListen);
        broadcast_->onLastListenerGone = std::move(onCancel);
    }
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;
    ~StreamController() {
        broadcast_->onFirstListener = {};
        broadcast_->onLastListenerGone = {};
        broadcast_->close();
    }

    Stream<T> stream() const { return Stream<T>(broadcast_); }
    void add(const T& value) { broadcast_->emitData(value); }
    void addError(std::exception_ptr error) { broadcast_->emitError(std::move(error)); }
    void close() { broadcast_->close(); }
    bool hasListener() const { return broadcast_->hasListeners(); }
    bool isClosed() const { return broadcast_->closed(); }

private:
    std::shared_ptr<detail::Broadcast<T>> broadcast_;
};

}  // namespace tamber
