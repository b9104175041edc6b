#include "parlo_app/startup/first_frame_probe.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace parlo {

namespace {
class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(const char* line, QObject* parent) : QObject(parent), line_(line) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::puts(line_);
            std::fflush(stdout);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    const char* line_;
};
}  // namespace

void reportFirstFrame(QWidget* widget, const char* line) {
    if (!qEnvironmentVariableIsSet("PARLO_REPORT_FIRST_FRAME")) {
        return;
    }
    widget->installEventFilter(new FirstFrameProbe(line, widget));
    widget->update();
}

}  // namespace parlo
