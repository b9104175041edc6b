#include "tamber_components/page_route.h"

#include "tamber_components/theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tamber {

PageRoute::PageRoute(QWidget* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("pageRoute"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window->installEventFilter(this);
    setGeometry(window->rect());
}

PageRoute* PageRoute::open(QWidget* context, const WidgetBuilder& builder) {
    auto* route = new PageRoute(context->window());
    takeAppearanceOf(route, context);
    route->page_ = builder(route);
    route->layout()->addWidget(route->page_);
    // A page opened from a view that goes away (its app is replaced) goes with it.
    connect(context, &QObject::destroyed, route, &PageRoute::finish);
    route->show();
    route->raise();
    route->page_->setFocus();
    return route;
}

PageRoute* PageRoute::of(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<PageRoute*>(const_cast<QWidget*>(w))) {
            return route;
        }
    }
    return nullptr;
}

void PageRoute::close(const QWidget* inside) {
    if (PageRoute* route = of(inside)) {
        route->finish();
    }
}

void PageRoute::finish() {
    if (closing_) {
        return;
    }
    closing_ = true;
    hide();
    if (window_) {
        window_->removeEventFilter(this);
    }
    Q_EMIT closed();
    deleteLater();
}

void PageRoute::paintEvent(QPaintEvent*) {
    // The page below must not show through; the pushed page draws on the theme's background.
    QPainter painter(this);
    painter.fillRect(rect(), colorsOf(this).background);
}

bool PageRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(window_->rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tamber
