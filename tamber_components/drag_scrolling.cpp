#include "tamber_components/drag_scrolling.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace tamber {

namespace {

// Watches presses that reach a scroll area's viewport itself: only presses no child wanted.
class DragScroller : public QObject {
public:
    explicit DragScroller(QWidget* root) : QObject(root), root_(root) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return press(watched, static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return release();
        default:
            return false;
        }
    }

private:
    QScrollArea* scrollAreaOf(QObject* viewport) const {
        auto* widget = qobject_cast<QWidget*>(viewport);
        auto* area = widget ? qobject_cast<QScrollArea*>(widget->parentWidget()) : nullptr;
        if (!area || area->viewport() != widget || !root_ || !root_->isAncestorOf(area)) {
            return nullptr;
        }
        return area;
    }

    bool press(QObject* watched, QMouseEvent* event) {
        if (event->button() != Qt::LeftButton) {
            return false;
        }
        QScrollArea* area = scrollAreaOf(watched);
        if (!area) {
            return false;
        }
        // A press on the scroll area's content widget that the content did not take also
        // arrives here, as the content is a child of the viewport.
        area_ = area;
        start_ = event->globalPosition();
        startValue_ = area->verticalScrollBar()->value();
        dragging_ = false;
        return false;
    }

    bool move(QMouseEvent* event) {
        if (!area_ || !(event->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPointF delta = event->globalPosition() - start_;
        if (!dragging_ && std::abs(delta.y()) < QApplication::startDragDistance()) {
            return false;
        }
        dragging_ = true;
        area_->verticalScrollBar()->setValue(startValue_ - qRound(delta.y()));
        return true;
    }

    bool release() {
        const bool consumed = dragging_;
        area_ = nullptr;
        dragging_ = false;
        return consumed;
    }

    QPointer<QWidget> root_;
    QPointer<QScrollArea> area_;
    QPointF start_;
    int startValue_ = 0;
    bool dragging_ = false;
};

}  // namespace

void enableDragScrolling(QWidget* root) {
    new DragScroller(root);  // owned by root
}

}  // namespace tamber
