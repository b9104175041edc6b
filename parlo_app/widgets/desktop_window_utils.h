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
class DesktopWindowUtils {
public:
    static QCoro::Task<> initialize();
    // Sizes in page (logical) pixels.
    static QCoro::Task<> resize(double width, double height);
    static QCoro::Task<> setWindowFloating(bool floating);
    static QCoro::Task<> setBrightness(tamber::Brightness brightness);
    static QCoro::Task<> enableWindowDrag();
    static QCoro::Task<> minimize();
    static QCoro::Task<> close();

    static WindowPlatform& platform();
    // Replaces the platform (tests); returns the previous one.
    static std::unique_ptr<WindowPlatform> setPlatform(std::unique_ptr<WindowPlatform> platform);
};

}  // namespace parlo
