#include "parlo_app/startup/crash_reporter.h"

#include "tamber_components/toasts.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>

namespace parlo {

void CrashReporter::report(std::exception_ptr error, const QString& context) {
    const QString text = tamber::describeError(error);
    qDebug().noquote() << "Unhandled error while" << context + QStringLiteral(":") << text;
    tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Ein Fehler ist aufgetreten"), text,
                                             tamber::ToastType::error);
}

}  // namespace parlo
