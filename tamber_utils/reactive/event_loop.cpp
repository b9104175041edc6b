#include "tamber_utils/reactive/event_loop.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tamber {

void postToEventLoop(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "postToEventLoop", "needs a QCoreApplication");
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace tamber
