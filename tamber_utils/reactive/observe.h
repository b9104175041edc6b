#pragma once

#include "tamber_utils/reactive/data_subject.h"
#include "tamber_utils/reactive/stream.h"
#include "tamber_utils/reactive/subscription.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tamber {

// Calls `onValue` with the subject's current value now and again for every value it delivers,
// for as long as `owner` lives. This is how a view rebuilds from its state.
template <typename T, typename F>
void observe(QObject* owner, const DataSubject<T>& subject, F onValue) {
    onValue(subject.value());
    keepWhileAlive(owner, subject.listen([onValue](const T& value) { onValue(value); }));
}

// Like observe() over two subjects: starts from the pair of current values and calls
// `onValues` with the latest pair whenever either subject delivers. The combination is
// delivered once each side has delivered at least one value; the starting pair covers the
// time before.
template <typename A, typename B, typename F>
void observeBoth(QObject* owner, const DataSubject<A>& first, const DataSubject<B>& second,
                 F onValues) {
    struct Latest {
        std::optional<A> a;
        std::optional<B> b;
    };
    auto latest = std::make_shared<Latest>();
    onValues(first.value(), second.value());
    auto emitIfComplete = [latest, onValues] {
        if (latest->a && latest->b) {
            onValues(*latest->a, *latest->b);
        }
    };
    keepWhileAlive(owner, first.listen([latest, emitIfComplete](const A& a) {
        latest->a = a;
        emitIfComplete();
    }));
    keepWhileAlive(owner, second.listen([latest, emitIfComplete](const B& b) {
        latest->b = b;
        emitIfComplete();
    }));
}

// Calls `onData` for each event of `stream` for as long as `owner` lives.
template <typename T, typename F>
void observe(QObject* owner, const Stream<T>& stream, F onData) {
    keepWhileAlive(owner, stream.listen([onData](const T& value) { onData(value); }));
}

}  // namespace tamber
