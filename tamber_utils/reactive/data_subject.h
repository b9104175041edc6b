#pragma once

#include "tamber_utils/reactive/broadcast.h"

#include <functional>
#include <memory>

namespace tamber {

// An observable value. `value()` returns the latest value at once; `add()` stores a value and
// delivers it to the subscribers present at that moment on a later turn of the event loop, in
// add order. A new subscriber receives the latest value first. Repeats are not filtered.
// Main thread only.
template <typename T>
class DataSubject {
public:
    explicit DataSubject(T initial)
        : latest_(std::move(initial)), broadcast_(std::make_shared<detail::Broadcast<T>>()) {}
    static std::unique_ptr<DataSubject> seeded(T initial) {
        return std::make_unique<DataSubject>(std::move(initial));
    }

    DataSubject(const DataSubject&) = delete;
    DataSubject& operator=(const DataSubject&) = delete;
    ~DataSubject() { broadcast_->close(); }

    const T& value() const { return latest_; }

    void add(T value) {
        if (broadcast_->closed()) {
            return;
        }
        latest_ = std::move(value);
        broadcast_->emitData(latest_);
    }

    // `onDone` runs once after close(). The caller owns the returned subscription.
    [[nodiscard]] Subscription listen(std::function<void(const T&)> onData,
                                      std::function<void()> onDone = {}) const {
        auto listener = std::make_shared<typename detail::Broadcast<T>::Listener>();
        listener->onData = std::move(onData);
        listener->onDone = std::move(onDone);
        auto subscription = broadcast_->subscribe(listener);
        if (!broadcast_->closed()) {
            broadcast_->deliver(listener, latest_);
        }
        return subscription;
    }

    // No further values are delivered; subscribers receive the done event.
    void close() { broadcast_->close(); }
    bool isClosed() const { return broadcast_->closed(); }

private:
    T latest_;
    std::shared_ptr<detail::Broadcast<T>> broadcast_;
};

}  // namespace tamber
