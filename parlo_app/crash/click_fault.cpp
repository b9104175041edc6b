/*
 * Turns every mouse button release on a widget into a thrown std::runtime_error, so that exception
 * handling around event dispatch can be exercised.
 */
#include "parlo_app/crash/click_fault.h"

#include <QEvent>

#include <stdexcept>

namespace parlo {

bool ClickFault::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        throw std::runtime_error("Click handler failed (test trigger)");
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace parlo
