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
template <typename TaskType>
struct ToastOutcome;
template <typename T>
struct ToastOutcome<QCoro::Task<T>> {
    using Task = QCoro::Task<std::optional<T>>;
    static std::optional<T> failed() { return std::nullopt; }
};
template <>
struct ToastOutcome<QCoro::Task<void>> {
    using Task = QCoro::Task<bool>;
    static bool failed() { return false; }
};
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
    static QCoro::Task<std::optional<T>> runFutureWithToast(
        QCoro::Task<T> future, std::optional<std::chrono::milliseconds> autoClose = std::nullopt) {
        std::exception_ptr error;
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(future));
        } catch (...) {
            error = std::current_exception();
        }
        report(error, autoClose);
        co_return error ? std::nullopt : std::move(result);
    }

    // For actions without a value: true on success.
    static QCoro::Task<bool> runFutureWithToast(
        QCoro::Task<> future, std::optional<std::chrono::milliseconds> autoClose = std::nullopt) {
        std::exception_ptr error;
        try {
            co_await std::move(future);
        } catch (...) {
            error = std::current_exception();
        }
        report(error, autoClose);
        co_return !error;
    }

    template <typename F>
    static typename detail::ToastOutcome<std::invoke_result_t<F>>::Task runFunctionWithToast(
        F action, std::optional<std::chrono::milliseconds> autoClose = std::nullopt) {
        using TaskType = std::invoke_result_t<F>;
        // Starting the action may itself throw; that counts as its failure.
        std::optional<TaskType> task;
        try {
            task.emplace(action());
        } catch (...) {
            report(std::current_exception(), autoClose);
            co_return detail::ToastOutcome<TaskType>::failed();
        }
        auto outcome = runFutureWithToast(std::move(*task), autoClose);
        co_return co_await std::move(outcome);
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
