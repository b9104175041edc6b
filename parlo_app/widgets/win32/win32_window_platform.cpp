#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/win32/win32_window_ops.h"

#include <QDebug>

namespace parlo {

namespace {
class Win32WindowPlatform final : public WindowPlatform {
public:
    Win32WindowPlatform() {
        win32::setDebugSink(
            [](const std::string& line) { qDebug().noquote() << QString::fromStdString(line); });
    }
    void initialize(QWidget* window) override {
        use(window);
        win32::initializeWindow();
    }
    void resize(QWidget* window, double width, double height) override {
        use(window);
        win32::resizeWindow(width, height);
    }
    void setWindowFloating(QWidget* window, bool floating) override {
        use(window);
        win32::setWindowFloating(floating);
    }
    void setBrightness(QWidget* window, tamber::Brightness brightness) override {
        use(window);
        win32::setWindowBrightness(brightness == tamber::Brightness::dark);
    }
    void enableWindowDrag(QWidget* window) override {
        use(window);
        win32::enableWindowDrag();
    }
    void minimize(QWidget* window) override {
        use(window);
        win32::minimizeWindow();
    }
    void close(QWidget* window) override {
        use(window);
        win32::closeWindow();
    }

private:
    // Hands the operations the window's handle. winId() creates the native window of a window
    // not shown yet, so what is set before the first show (caption, size) is kept.
    static void use(QWidget* window) {
        win32::setApplicationWindow(window ? reinterpret_cast<void*>(window->winId()) : nullptr);
    }
};
}  // namespace

std::unique_ptr<WindowPlatform> createWindowPlatform() {
    return std::make_unique<Win32WindowPlatform>();
}

}  // namespace parlo
