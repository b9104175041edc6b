#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace tamber {

// Receives errors that escaped work nobody awaits (started with `unawaited`) and failed
// background loads. The application installs its crash reporter here.
using UncaughtErrorHandler = std::function<void(std::exception_ptr error, const QString& context)>;

// Replaces the handler; an empty handler restores the default, which writes a qCritical line.
void setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Passes the error to the installed handler. Must be called on the main thread.
void reportUncaughtError(std::exception_ptr error, const QString& context);

// Human-readable text of an exception (its what() for std::exception, a placeholder otherwise).
QString describeError(std::exception_ptr error);

}  // namespace tamber
