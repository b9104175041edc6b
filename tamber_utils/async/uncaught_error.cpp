#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>

namespace tamber {
namespace {

UncaughtErrorHandler& installedHandler() {
    static UncaughtErrorHandler handler;
    return handler;
}

}  // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    installedHandler() = std::move(handler);
}

void reportUncaughtError(std::exception_ptr error, const QString& context) {
    if (const auto& handler = installedHandler()) {
        handler(error, context);
        return;
    }
    qCritical().noquote() << "Uncaught error in" << context << ":" << describeError(error);
}

QString describeError(std::exception_ptr error) {
    if (!error) {
        return QStringLiteral("(no error)");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("(unknown error)");
    }
}

}  // namespace tamber
