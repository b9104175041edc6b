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
    void initialize() override { win32::initializeWindow(); }
    void resize(double width, double height) override { win32::resizeWindow(width, height); }
    void setWindowFloating(bool floating) override { win32::setWindowFloating(floating); }
    void setBrightness(tamber::Brightness brightness) override {
        win32::setWindowBrightness(brightness == tamber::Brightness::dark);
    }
    void enableWindowDrag() override { win32::enableWindowDrag(); }
    void minimize() override { win32::minimizeWindow(); }
    void close() override { win32::closeWindow(); }
};
}  // namespace

std::unique_ptr<WindowPlatform> createWindowPlatform() {
    return std::make_unique<Win32WindowPlatform>();
}

}  // namespace parlo
