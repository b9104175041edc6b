#pragma once

#include "tamber_components/theme.h"

#include <QCoroTask>

#include <memory>

namespace parlo {

// What the window operations need from the operating system. Each implementation works on
// the application's active window and does nothing but print a debug line without one.
class WindowPlatform {
public:
    virtual ~WindowPlatform() = default;
    virtual void initialize() = 0;
    virtual void resize(double width, double height) = 0;
    virtual void setWindowFloating(bool floating) = 0;
    virtual void setBrightness(tamber::Brightness brightness) = 0;
    virtual void enableWindowDrag() = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
};

// The platform's implementation for this build (Win32 on Windows, Qt/X11 elsewhere).
std::unique_ptr<WindowPlatform> createWindowPlatform();

// Operations on the application window. Best-effort: nothing is reported to the caller.
//
// The program owns one instance for as long as it runs (tests own one per case, usually with
// a recording platform); the static operations go through it. Without an instance they go to
// a fresh platform of this build.
class DesktopWindowUtils {
public:
    explicit DesktopWindowUtils(std::unique_ptr<WindowPlatform> platform = createWindowPlatform());
    ~DesktopWindowUtils();
    DesktopWindowUtils(const DesktopWindowUtils&) = delete;
    DesktopWindowUtils& operator=(const DesktopWindowUtils&) = delete;

    WindowPlatform& platform() const { return *platform_; }

    static QCoro::Task<> initialize();
    // Sizes in page (logical) pixels.
    static QCoro::Task<> resize(double width, double height);
    static QCoro::Task<> setWindowFloating(bool floating);
    static QCoro::Task<> setBrightness(tamber::Brightness brightness);
    static QCoro::Task<> enableWindowDrag();
    static QCoro::Task<> minimize();
    static QCoro::Task<> close();

private:
    std::unique_ptr<WindowPlatform> platform_;
};

}  // namespace parlo
