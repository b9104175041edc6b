/*
 * Wraps Qt's event delivery in a catch-all, so that a throwing handler is reported instead of
 * ending the process.
 */
#include "parlo_app/crash/error_zone_application.h"

#include "tamber_utils/async/uncaught_error.h"

#include <QThread>

namespace parlo {

ErrorZoneApplication::ErrorZoneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ErrorZoneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString context = QStringLiteral("handling an event");
        // On the main thread the error is reported at once; from another thread the report is
        // queued to this object's thread. Either way, the event counts as not handled.
        if (QThread::currentThread() == thread()) {
            tamber::reportUncaughtError(error, context);
        } else {
            // The handler runs on the main thread; a worker's event loop goes on meanwhile.
            QMetaObject::invokeMethod(
                this, [error, context] { tamber::reportUncaughtError(error, context); },
                Qt::QueuedConnection);
        }
        return false;
    }
}

}  // namespace parlo
