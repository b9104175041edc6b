#pragma once

#include <QString>

#include <exception>

namespace parlo {

// Where errors that escaped the app end up: the debug log and, so that a failure is never
// silent, an error toast with the error's text.
class CrashReporter {
public:
    static void report(std::exception_ptr error, const QString& context);
};

}  // namespace parlo
