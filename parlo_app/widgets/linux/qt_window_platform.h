#pragma once

#include "parlo_app/widgets/desktop_window_utils.h"

#include <QWidget>

namespace parlo {

// The window operations through Qt's window API (X11 and other non-Windows platforms): the
// same observable behaviour on the application's window. Changing its flags leaves it mapped,
// and active or not as it was.
class QtWindowPlatform final : public WindowPlatform {
public:
    void initialize(QWidget* window) override;
    void resize(QWidget* window, double width, double height) override;
    void setWindowFloating(QWidget* window, bool floating) override;
    void setBrightness(QWidget* window, tamber::Brightness brightness) override;
    void enableWindowDrag(QWidget* window) override;
    void minimize(QWidget* window) override;
    void close(QWidget* window) override;

    // Page-to-window ratio of a window: its screen's DPI over 110, 1.2 when unknown.
    static double windowPixelRatio(const QWidget* window);
};

}  // namespace parlo
