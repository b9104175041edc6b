#pragma once

#include "parlo_app/widgets/desktop_window_utils.h"

#include <QWidget>

namespace parlo {

// The window operations through Qt's window API (X11 and other non-Windows platforms):
// the same observable behaviour on the application's active window.
class QtWindowPlatform final : public WindowPlatform {
public:
    void initialize() override;
    void resize(double width, double height) override;
    void setWindowFloating(bool floating) override;
    void setBrightness(tamber::Brightness brightness) override;
    void enableWindowDrag() override;
    void minimize() override;
    void close() override;

    // Page-to-window ratio of a window: its screen's DPI over 110, 1.2 when unknown.
    static double windowPixelRatio(const QWidget* window);
};

}  // namespace parlo
