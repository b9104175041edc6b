#include "parlo_app/widgets/desktop_window_utils.h"

#include <QtGlobal>

#include <utility>

namespace parlo {

namespace {
// The instance the program owns, like QCoreApplication's; set and cleared only by it.
DesktopWindowUtils* owner = nullptr;

template <typename Operation>
void run(Operation&& operation) {
    if (owner) {
        operation(owner->platform(), owner->window());
        return;
    }
    // Nobody has named a window: the platform only reports that.
    operation(*createWindowPlatform(), nullptr);
}
}  // namespace

DesktopWindowUtils::DesktopWindowUtils(std::unique_ptr<WindowPlatform> platform)
    : platform_(std::move(platform)) {
    Q_ASSERT_X(platform_, "DesktopWindowUtils", "needs a platform");
    Q_ASSERT_X(!owner, "DesktopWindowUtils", "one instance at a time");
    owner = this;
}

DesktopWindowUtils::~DesktopWindowUtils() {
    if (owner == this) {
        owner = nullptr;
    }
}

void DesktopWindowUtils::attachWindow(QWidget* window) {
    Q_ASSERT_X(!window || window->isWindow(), "DesktopWindowUtils", "needs a top-level window");
    window_ = window;
}

QCoro::Task<> DesktopWindowUtils::initialize() {
    run([](WindowPlatform& platform, QWidget* window) { platform.initialize(window); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::resize(double width, double height) {
    run([=](WindowPlatform& platform, QWidget* window) { platform.resize(window, width, height); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::setWindowFloating(bool floating) {
    run([=](WindowPlatform& platform, QWidget* window) {
        platform.setWindowFloating(window, floating);
    });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::setBrightness(tamber::Brightness brightness) {
    run([=](WindowPlatform& platform, QWidget* window) {
        platform.setBrightness(window, brightness);
    });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::enableWindowDrag() {
    run([](WindowPlatform& platform, QWidget* window) { platform.enableWindowDrag(window); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::minimize() {
    run([](WindowPlatform& platform, QWidget* window) { platform.minimize(window); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::close() {
    run([](WindowPlatform& platform, QWidget* window) { platform.close(window); });
    co_return;
}

}  // namespace parlo
