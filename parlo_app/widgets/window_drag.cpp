#include "parlo_app/widgets/window_drag.h"

#include "parlo_app/widgets/desktop_window_utils.h"
#include "tamber_utils/async/unawaited.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace parlo {

namespace {

// Watches the area and every widget inside it. A mouse press reaches the area's own filter
// only when no widget under the pointer accepted it on the way up, which is what tells a
// press on free space from one that a button or a text field has taken.
class WindowDragFilter final : public QObject {
    Q_OBJECT
public:
    WindowDragFilter(QWidget* area, WindowDragScope scope) : QObject(area), area_(area) {
        setScope(scope);
        watch(area);
    }

    void setScope(WindowDragScope scope) { scope_ = scope; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded:
                if (auto* child =
                        qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                    watch(child);
                }
                break;
            case QEvent::MouseButtonPress:
                pressed(watched, static_cast<QMouseEvent*>(event));
                break;
            case QEvent::MouseMove:
                moved(static_cast<QMouseEvent*>(event));
                break;
            case QEvent::MouseButtonRelease:
                pressPosition_.reset();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }

    void pressed(QObject* watched, const QMouseEvent* mouse) {
        // Filters see a press on the way up from the widget under the pointer: a child's
        // filter first, the area's last, if the press gets there.
        pressPosition_.reset();
        if (mouse->button() != Qt::LeftButton) {
            return;
        }
        if (watched == area_ || scope_ == WindowDragScope::everywhere) {
            pressPosition_ = mouse->globalPosition();
            dragStarted_ = false;
        }
    }

    void moved(const QMouseEvent* mouse) {
        if (!pressPosition_ || dragStarted_) {
            return;
        }
        if (!(mouse->buttons() & Qt::LeftButton)) {
            pressPosition_.reset();  // the release went elsewhere
            return;
        }
        if ((mouse->globalPosition() - *pressPosition_).manhattanLength() <
            QApplication::startDragDistance()) {
            return;
        }
        dragStarted_ = true;
        tamber::unawaited(DesktopWindowUtils::enableWindowDrag(), QStringLiteral("drag window"));
    }

    QWidget* area_;
    WindowDragScope scope_ = WindowDragScope::freeSpace;
    std::optional<QPointF> pressPosition_;
    bool dragStarted_ = false;
};

}  // namespace

void installWindowDrag(QWidget* area, WindowDragScope scope) {
    Q_ASSERT(area);
    if (auto* existing =
            area->findChild<WindowDragFilter*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->setScope(scope);
        return;
    }
    new WindowDragFilter(area, scope);  // owned by the area
}

}  // namespace parlo

#include "window_drag.moc"
