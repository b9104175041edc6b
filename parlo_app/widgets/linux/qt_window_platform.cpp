#include "parlo_app/widgets/linux/qt_window_platform.h"

#include "parlo_app/widgets/window_metrics.h"

#include <QDebug>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace parlo {

namespace {
// The application's window, or null with the first of the two "no window" lines.
QWidget* found(QWidget* window) {
    if (!window) {
        qDebug() << "No active window found.";
    }
    return window;
}

void setFlag(QWidget* window, Qt::WindowType flag, bool on) {
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(flag, on);
    if (QWindow* handle = window->windowHandle()) {
        // Changes the live native window in place, so it stays mapped and active.
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}
}  // namespace

std::unique_ptr<WindowPlatform> createWindowPlatform() {
    return std::make_unique<QtWindowPlatform>();
}

double QtWindowPlatform::windowPixelRatio(const QWidget* window) {
    if (!window) {
        return 1.0;
    }
    const QScreen* screen = window->screen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()) : 0;
    const PixelRatio ratio = pixelRatioFromDpi(static_cast<unsigned>(std::max(dpi, 0)), 0);
    if (ratio.fellBack) {
        qDebug() << "Failed to get DPI, defaulting to 1.2";
    }
    return ratio.ratio;
}

void QtWindowPlatform::initialize(QWidget* window) {
    if (!found(window)) {
        qDebug() << "No active window found to initialize.";
        return;
    }
    setFlag(window, Qt::FramelessWindowHint, true);
}

void QtWindowPlatform::resize(QWidget* window, double width, double height) {
    if (!found(window)) {
        qDebug() << "No active window found to resize.";
        return;
    }
    const WindowSize size = scaledWindowSize(width, height, windowPixelRatio(window));
    // Qt sizes windows in device-independent pixels.
    const qreal deviceRatio = window->devicePixelRatioF();
    window->resize(qRound(size.width / deviceRatio), qRound(size.height / deviceRatio));
}

void QtWindowPlatform::setWindowFloating(QWidget* window, bool floating) {
    qDebug().noquote() << "Set Floating:" << (floating ? "true" : "false");
    if (!found(window)) {
        qDebug() << "No active window found to set floating state.";
        return;
    }
    setFlag(window, Qt::WindowStaysOnTopHint, floating);
}

void QtWindowPlatform::setBrightness(QWidget* window, tamber::Brightness brightness) {
    if (!found(window)) {
        qDebug() << "No active window found to set brightness.";
        return;
    }
    // No system frame to recolour on a frameless X11 window; repaint what we draw ourselves.
    window->setProperty("windowBrightness", brightness == tamber::Brightness::dark ? 1 : 0);
    window->update();
}

void QtWindowPlatform::enableWindowDrag(QWidget* window) {
    if (!found(window)) {
        qDebug() << "No active window found to drag.";
        return;
    }
    if (QWindow* handle = window->windowHandle()) {
        handle->startSystemMove();
    }
}

void QtWindowPlatform::minimize(QWidget* window) {
    if (!found(window)) {
        qDebug() << "No active window found to minimize.";
        return;
    }
    window->showMinimized();
}

void QtWindowPlatform::close(QWidget* window) {
    if (!found(window)) {
        qDebug() << "No active window found to close.";
        return;
    }
    // Like a posted close message: handled on a later turn of the event loop.
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace parlo
