#pragma once

#include "tamber_utils/async/uncaught_error.h"

#include <QCoroTask>
#include <QString>

#include <utility>

namespace tamber {

namespace detail {
template <typename T>
QCoro::Task<> runUnawaited(QCoro::Task<T> task, QString context) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception(), context);
    }
}
}  // namespace detail

// Starts work that nobody waits for. An exception escaping it goes to the uncaught-error
// handler instead of vanishing. The task keeps running after this returns.
//
// Lifetime rule for coroutines in QObjects: a coroutine that resumes after co_await must not
// touch `this` if it may have been destroyed meanwhile. Guard it:
//     QPointer self(this);
//     co_await something();
//     if (!self) co_return;
template <typename T>
void unawaited(QCoro::Task<T>&& task, QString context = QStringLiteral("unawaited task")) {
    // QCoro tasks run eagerly; dropping the wrapper task leaves its coroutine running until done.
    detail::runUnawaited(std::move(task), std::move(context));
}

}  // namespace tamber
