#pragma once

#include "tamber_components/theme.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace parlo {

// What the window operations need from the operating system. Each operation acts on the
// window it is given, whether or not that window is active; given none (no window yet) it
// prints "No active window found." and its own debug line, and does nothing else.
class WindowPlatform {
public:
    virtual ~WindowPlatform() = default;
    virtual void initialize(QWidget* window) = 0;
    virtual void resize(QWidget* window, double width, double height) = 0;
    virtual void setWindowFloating(QWidget* window, bool floating) = 0;
    virtual void setBrightness(QWidget* window, tamber::Brightness brightness) = 0;
    virtual void enableWindowDrag(QWidget* window) = 0;
    virtual void minimize(QWidget* window) = 0;
    virtual void close(QWidget* window) = 0;
};

// The platform's implementation for this build (Win32 on Windows, Qt/X11 elsewhere).
std::unique_ptr<WindowPlatform> createWindowPlatform();

// Operations on the application's one top-level window. Best-effort: nothing is reported to
// the caller.
//
// The program owns one instance for as long as it runs (tests own one per case, usually with
// a recording platform) and names its window with attachWindow(); the static operations act on
// that window through the instance's platform. They act on it also while another window, of
// this or another application, is in front. Without an instance, or before a window is
// attached, or once it is destroyed, there is no window: only the debug lines.
class DesktopWindowUtils {
public:
    explicit DesktopWindowUtils(std::unique_ptr<WindowPlatform> platform = createWindowPlatform());
    ~DesktopWindowUtils();
    DesktopWindowUtils(const DesktopWindowUtils&) = delete;
    DesktopWindowUtils& operator=(const DesktopWindowUtils&) = delete;

    // The program's top-level window; null detaches it. Not owned.
    void attachWindow(QWidget* window);
    QWidget* window() const { return window_; }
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
    QPointer<QWidget> window_;
};

}  // namespace parlo
