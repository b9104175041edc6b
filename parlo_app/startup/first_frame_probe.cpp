#include "parlo_app/startup/first_frame_probe.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace parlo {

namespace {
class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};
}  // namespace

void reportFirstFrame(QWidget* widget) {
    if (!qEnvironmentVariableIsSet("PARLO_REPORT_FIRST_FRAME")) {
        return;
    }
    widget->installEventFilter(new FirstFrameProbe(widget));
    widget->update();
}

}  // namespace parlo
