#pragma once

#include "tamber_components/toasts.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace tamber {

namespace detail {
// What a task run with a toast gives: its value, or nothing after a failure; for a task
// without a value, whether it succeeded.
template <typename T>
using ToastResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
}  // namespace detail

// Runs settings changes that go to the backend and tells the user how they went.
class ToastRunner {
public:
    static QString successText() {
        return QStringLiteral("Einstellungen erfolgreich aktualisiert");
    }
    static QString failureText() {
        return QStringLiteral("Fehler beim Aktualisieren der Einstellungen");
    }

    // The text shown for a failure: the exception's message.
    static QString errorText(std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("Unknown error");
        }
    }

    // Awaits `future`; success → success toast and its result; any error → error toast with
    // the error's text and no result (the error is not rethrown).
    template <typename T>
    static QCoro::Task<detail::ToastResult<T>> runFutureWithToast(
        QCoro::Task<T> future, std::optional<std::chrono::milliseconds> autoClose = std::nullopt) {
        detail::ToastResult<T> result{};
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(future);
                result = true;
            } else {
                result.emplace(co_await std::move(future));
            }
        } catch (...) {
            error = std::current_exception();
        }
        report(error, autoClose);
        co_return result;
    }

    template <typename F, typename T = typename std::invoke_result_t<F>::value_type>
    static QCoro::Task<detail::ToastResult<T>> runFunctionWithToast(
        F action, std::optional<std::chrono::milliseconds> autoClose = std::nullopt) {
        // Starting the action may itself throw; that counts as its failure.
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(action());
        } catch (...) {
            report(std::current_exception(), autoClose);
            co_return detail::ToastResult<T>{};
        }
        co_return co_await runFutureWithToast(std::move(*task), autoClose);
    }

private:
    static void report(std::exception_ptr error,
                       std::optional<std::chrono::milliseconds> autoClose) {
        const auto duration = autoClose.value_or(std::chrono::seconds(3));
        if (error) {
            ToastBuilder::showAutoCloseToast(failureText(), errorText(error), ToastType::error,
                                             duration);
        } else {
            ToastBuilder::showAutoCloseToast(successText(), std::nullopt, ToastType::success,
                                             duration);
        }
    }
};

}  // namespace tamber
