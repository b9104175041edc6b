#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
#define WINVER 0x0A00
#endif
#include "parlo_app/widgets/win32/win32_window_ops.h"

#include "parlo_app/widgets/window_metrics.h"

#include <dwmapi.h>
#include <windows.h>

#include <cstdio>
#include <utility>

namespace parlo::win32 {

namespace {
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s = [](const std::string& line) {
        OutputDebugStringA((line + "\n").c_str());
    };
    return s;
}

void debug(const std::string& line) {
    if (sink()) {
        sink()(line);
    }
}

HWND& applicationWindowHandle() {
    static HWND hwnd = nullptr;
    return hwnd;
}

HWND applicationWindow() {
    HWND hwnd = applicationWindowHandle();
    if (hwnd == nullptr || IsWindow(hwnd) == FALSE) {
        debug("No active window found.");
        return nullptr;
    }
    return hwnd;
}
}  // namespace

void setDebugSink(std::function<void(const std::string&)> newSink) {
    sink() = std::move(newSink);
}

void setApplicationWindow(void* hwnd) {
    applicationWindowHandle() = static_cast<HWND>(hwnd);
}

double windowPixelRatio(void* handle) {
    HWND hwnd = static_cast<HWND>(handle);
    if (hwnd == nullptr) {
        return 1.0;
    }
    const UINT dpi = GetDpiForWindow(hwnd);
    int deviceDpi = 0;
    if (dpi == 0) {
        if (HDC dc = GetDC(hwnd)) {
            deviceDpi = GetDeviceCaps(dc, LOGPIXELSX);
            ReleaseDC(hwnd, dc);
        }
    }
    const PixelRatio ratio = pixelRatioFromDpi(dpi, deviceDpi);
    if (ratio.fellBack) {
        debug("Failed to get DPI, defaulting to 1.2");
    }
    return ratio.ratio;
}

void initializeWindow() {
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to initialize.");
        return;
    }
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    SetWindowLongPtr(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION));
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void resizeWindow(double width, double height) {
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to resize.");
        return;
    }
    const double ratio = windowPixelRatio(hwnd);
    const WindowSize size = scaledWindowSize(width, height, ratio);
    if (SetWindowPos(hwnd, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER) ==
        0) {
        debug("Failed to resize window: " + std::to_string(GetLastError()));
    }
}

void setWindowFloating(bool floating) {
    debug(std::string("Set Floating: ") + (floating ? "true" : "false"));
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to set floating state.");
        return;
    }
    const LONG_PTR exStyle = GetWindowLongPtr(hwnd, GWL_EXSTYLE);
    if (floating) {
        SetWindowLongPtr(hwnd, GWL_EXSTYLE, exStyle | WS_EX_TOPMOST);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    } else {
        SetWindowLongPtr(hwnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_TOPMOST));
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    }
}

void setWindowBrightness(bool dark) {
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to set brightness.");
        return;
    }
    const int value = dark ? 1 : 0;
    const HRESULT result =
        DwmSetWindowAttribute(hwnd, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &value, sizeof(value));
    if (result != 0) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%lX", static_cast<unsigned long>(result));
        debug(std::string("DwmSetWindowAttribute(DARK_MODE) failed: HRESULT=0x") + hex);
    }
    // Makes the frame repaint in the new mode.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void enableWindowDrag() {
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to drag.");
        return;
    }
    ReleaseCapture();
    SendMessage(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void minimizeWindow() {
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to minimize.");
        return;
    }
    ShowWindow(hwnd, SW_MINIMIZE);
}

void closeWindow() {
    HWND hwnd = applicationWindow();
    if (hwnd == nullptr) {
        debug("No active window found to close.");
        return;
    }
    PostMessage(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace parlo::win32
