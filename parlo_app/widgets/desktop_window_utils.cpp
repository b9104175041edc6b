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
        operation(owner->platform());
        return;
    }
    operation(*createWindowPlatform());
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

QCoro::Task<> DesktopWindowUtils::initialize() {
    run([](WindowPlatform& platform) { platform.initialize(); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::resize(double width, double height) {
    run([=](WindowPlatform& platform) { platform.resize(width, height); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::setWindowFloating(bool floating) {
    run([=](WindowPlatform& platform) { platform.setWindowFloating(floating); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::setBrightness(tamber::Brightness brightness) {
    run([=](WindowPlatform& platform) { platform.setBrightness(brightness); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::enableWindowDrag() {
    run([](WindowPlatform& platform) { platform.enableWindowDrag(); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::minimize() {
    run([](WindowPlatform& platform) { platform.minimize(); });
    co_return;
}

QCoro::Task<> DesktopWindowUtils::close() {
    run([](WindowPlatform& platform) { platform.close(); });
    co_return;
}

}  // namespace parlo
