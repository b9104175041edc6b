#pragma once

#include "parlo_native_tools/audio/audio_types.h"
#include "tamber_utils/async/one_shot.h"

#include <QCoroTask>
#include <QThreadPool>

#include <exception>
#include <functional>

namespace parlo::detail {

// Runs `work` on a pool thread and resumes the awaiting coroutine on the main thread with its
// result or its exception.
template <typename T>
QCoro::Task<T> runInThread(std::function<T()> work) {
    tamber::OneShot<T> answer;
    auto answered = answer.result();
    QThreadPool::globalInstance()->start([answer = std::move(answer), work = std::move(work)] {
        try {
            answer.complete(work());
        } catch (...) {
            answer.fail(std::current_exception());
        }
    });
    auto result = co_await std::move(answered);
    if (!result) {
        throw AudioError(QStringLiteral("The work was dropped before it ran"));
    }
    co_return std::move(*result);
}

}  // namespace parlo::detail
