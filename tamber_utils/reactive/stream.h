#pragma once

#include "tamber_utils/reactive/broadcast.h"

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace tamber {

template <typename T>
class StreamController;
template <typename T>
class StreamSink;

// A broadcast stream of events (database watches, channel events, level readings). Listeners
// receive what is emitted after they subscribe, on a later turn of the event loop; errors do
// not end the stream. Copies share the same source. A subscription keeps its stream's source
// alive until it is cancelled.
template <typename T>
class Stream {
public:
    using DataCallback = std::function<void(const T&)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    using DoneCallback = std::function<void()>;
    using ErrorMapper = std::function<std::exception_ptr(std::exception_ptr)>;

    [[nodiscard]] Subscription listen(DataCallback onData, ErrorCallback onError = {},
                                      DoneCallback onDone = {}) const {
        auto listener = std::make_shared<typename detail::Broadcast<T>::Listener>();
        listener->onData = std::move(onData);
        listener->onError = std::move(onError);
        listener->onDone = std::move(onDone);
        return broadcast_->subscribe(listener);
    }

    // A stream whose source runs only while someone listens: `onListen` starts it when the first
    // listener arrives and returns what it started as a subscription, which is cancelled when
    // the last listener leaves. What the source makes is owned by the stream, never parked
    // elsewhere, so it is released with the last listener (and started again by a later one).
    static Stream create(std::function<Subscription(StreamSink<T>)> onListen) {
        auto broadcast = std::make_shared<detail::Broadcast<T>>();
        auto running = std::make_shared<Subscription>();
        std::weak_ptr<detail::Broadcast<T>> weak = broadcast;
        broadcast->onFirstListener = [weak, running, onListen = std::move(onListen)] {
            *running = onListen(StreamSink<T>(weak));
        };
        broadcast->onLastListenerGone = [running] { running->cancel(); };
        return Stream(std::move(broadcast));
    }

    // The stream of `convert(value)` for every value of this one. Errors pass through
    // `convertError` when given; a `convert` or `convertError` that throws delivers what it threw
    // as an error, and the stream goes on. It listens to this stream from its first listener to
    // its last.
    template <typename F>
    auto map(F convert, ErrorMapper convertError = {}) const
        -> Stream<std::decay_t<std::invoke_result_t<F&, const T&>>> {
        using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
        return Stream<U>::create([source = *this, convert = std::move(convert),
                                  convertError = std::move(convertError)](StreamSink<U> sink) {
            return source.listen(
                [sink, convert](const T& value) {
                    try {
                        sink.add(convert(value));
                    } catch (...) {
                        sink.addError(std::current_exception());
                    }
                },
                [sink, convertError](std::exception_ptr error) {
                    if (convertError) {
                        try {
                            error = convertError(std::move(error));
                        } catch (...) {
                            error = std::current_exception();
                        }
                    }
                    sink.addError(std::move(error));
                },
                [sink] { sink.close(); });
        });
    }

private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<detail::Broadcast<T>> broadcast)
        : broadcast_(std::move(broadcast)) {}
    std::shared_ptr<detail::Broadcast<T>> broadcast_;
};

// What a source of Stream::create emits into. It does not keep the stream alive: once the
// stream is gone, what is added goes nowhere.
template <typename T>
class StreamSink {
public:
    void add(const T& value) const {
        if (auto broadcast = broadcast_.lock()) {
            broadcast->emitData(value);
        }
    }
    void addError(std::exception_ptr error) const {
        if (auto broadcast = broadcast_.lock()) {
            broadcast->emitError(std::move(error));
        }
    }
    // Ends the stream: listeners receive the done event and the source is cancelled.
    void close() const {
        if (auto broadcast = broadcast_.lock()) {
            broadcast->close();
        }
    }

private:
    friend class Stream<T>;
    explicit StreamSink(std::weak_ptr<detail::Broadcast<T>> broadcast)
        : broadcast_(std::move(broadcast)) {}
    std::weak_ptr<detail::Broadcast<T>> broadcast_;
};

// The producing side of a Stream that its owner keeps. `onListen` runs when the first listener
// arrives and `onCancel` when the last one leaves (or the controller closes with listeners), so
// a producer can start and stop its source on demand. Both may run again for a later first
// listener. A producer that may die before its streams must guard what the hooks capture.
// A source that exists only for its listeners is a Stream::create instead.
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
