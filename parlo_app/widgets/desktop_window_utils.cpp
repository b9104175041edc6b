#include "parlo_app/widgets/desktop_window_utils.h"

namespace parlo {

namespace {
std::unique_ptr<WindowPlatform>& current() {
    static std::unique_ptr<WindowPlatform> platform;
    return platform;
}
}  // namespace

WindowPlatform& DesktopWindowUtils::platform() {
    if (!current()) {
        current() = createWindowPlatform();
    }
    return *current();
}

std::unique_ptr<WindowPlatform> DesktopWindowUtils::setPlatform(
    std::unique_ptr<WindowPlatform> platform) {
    return std::exchange(current(), std::move(platform));
}

QCoro::Task<> DesktopWindowUtils::initialize() {
    platform().initialize();
    co_return;
}

QCoro::Task<> DesktopWindowUtils::resize(double width, double height) {
    platform().resize(width, height);
    co_return;
}

QCoro::Task<> DesktopWindowUtils::setWindowFloating(bool floating) {
    platform().setWindowFloating(floating);
    co_return;
}

QCoro::Task<> DesktopWindowUtils::setBrightness(tamber::Brightness brightness) {
    platform().setBrightness(brightness);
    co_return;
}

QCoro::Task<> DesktopWindowUtils::enableWindowDrag() {
    platform().enableWindowDrag();
    co_return;
}

QCoro::Task<> DesktopWindowUtils::minimize() {
    platform().minimize();
    co_return;
}

QCoro::Task<> DesktopWindowUtils::close() {
    platform().close();
    co_return;
}

}  // namespace parlo
