#pragma once

// Test support: run the event loop from synchronous test code until a task finishes or an
// observable value arrives.

#include "tamber_utils/reactive/subscription.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace tamber::testing {

namespace detail {
// What a finished task of T leaves behind; std::monostate for a task without a value.
template <typename T>
using Outcome = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<Outcome<T>>& result,
                      std::exception_ptr& error, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.emplace();
        } else {
            result.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}
}  // namespace detail

// Runs the event loop until `task` finishes; returns its value or rethrows its exception.
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T waitFor(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<detail::Outcome<T>> result;
    std::exception_ptr error;
    detail::capture(std::move(task), result, error, loop);
    if (!result && !error) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// Runs the event loop until `source` (a DataSubject or a Stream) delivers a value for which
// `done` holds, or until `timeout` has passed; returns whether such a value came.
template <typename Source, typename Predicate>
bool waitUntil(const Source& source, Predicate done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    QEventLoop loop;
    bool reached = false;
    const Subscription subscription = source.listen([&](const auto& value) {
        if (!reached && done(value)) {
            reached = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (!reached) {
        loop.exec();
    }
    return reached;
}

}  // namespace tamber::testing
