#pragma once

#include "parlo_native_tools/audio/main_thread_result.h"

#include <QPointer>
#include <QThread>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace parlo::detail {

// Runs `work` on a short-lived thread and resumes the awaiting coroutine on the main thread
// with its result or its exception.
template <typename T>
QCoro::Task<T> runInThread(std::function<T()> work) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    MainThreadResult<std::shared_ptr<Outcome>> done;
    QThread* thread = QThread::create([work = std::move(work), done] {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        done.deliver(outcome);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<QThread> guard(thread);
    thread->start();
    std::shared_ptr<Outcome> outcome = co_await done;
    // The result is posted as the thread's last act; let it end before going on.
    if (guard) {
        guard->wait();
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(*outcome->value);
}

}  // namespace parlo::detail
