// Runs the Win32 window operations against a real window (under Wine in CI).
#define _WIN32_WINNT 0x0A00
#include "parlo_app/widgets/win32/win32_window_ops.h"
#include "parlo_app/widgets/window_metrics.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
int failures = 0;
std::vector<std::string> lines;
bool closeReceived = false;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

bool logged(const std::string& line) {
    for (const auto& l : lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        closeReceived = true;  // kept open so the test can go on
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
}  // namespace

int main() {
    using namespace parlo;
    win32::setDebugSink([](const std::string& line) { lines.push_back(line); });

    // Page-to-window arithmetic.
    check(scaledWindowSize(450, 600, pixelRatioFromDpi(144, 0).ratio) == WindowSize{589, 785},
          "144 DPI: 450 x 600 becomes 589 x 785");
    check(scaledWindowSize(450, 600, pixelRatioFromDpi(0, 144).ratio) == WindowSize{589, 785},
          "device context DPI is the fallback");
    check(scaledWindowSize(450, 600, pixelRatioFromDpi(0, 0).ratio) == WindowSize{540, 720},
          "no DPI at all: ratio 1.2");
    check(win32::windowPixelRatio(nullptr) == 1.0, "no window: ratio 1");

    // Without an active window every operation only reports it.
    win32::minimizeWindow();
    check(logged("No active window found.") && logged("No active window found to minimize."),
          "minimize without a window");
    win32::setWindowFloating(true);
    check(logged("Set Floating: true") && logged("No active window found to set floating state."),
          "floating without a window");
    win32::resizeWindow(450, 600);
    check(logged("No active window found to resize."), "resize without a window");
    win32::initializeWindow();
    check(logged("No active window found to initialize."), "initialize without a window");
    win32::setWindowBrightness(true);
    check(logged("No active window found to set brightness."), "brightness without a window");
    win32::enableWindowDrag();
    check(logged("No active window found to drag."), "drag without a window");
    win32::closeWindow();
    check(logged("No active window found to close."), "close without a window");

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ParloWindowOpsTest";
    RegisterClassW(&windowClass);
    HWND hwnd = CreateWindowExW(0, L"ParloWindowOpsTest", L"Parlo", WS_OVERLAPPEDWINDOW, 50, 50,
                                300, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
    pump();
    check(GetActiveWindow() == hwnd, "test window is active");

    win32::initializeWindow();
    check((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == 0, "initialize removes the caption");

    lines.clear();
    win32::resizeWindow(450, 600);
    const double ratio = win32::windowPixelRatio(hwnd);
    const WindowSize expected = scaledWindowSize(450, 600, ratio);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    std::printf("      DPI ratio %.4f, window %ld x %ld\n", ratio, rect.right - rect.left,
                rect.bottom - rect.top);
    check(rect.right - rect.left == expected.width && rect.bottom - rect.top == expected.height,
          "resize scales the page size by DPI / 110");
    check(ratio == GetDpiForWindow(hwnd) / 110.0, "ratio is the window DPI over 110");

    win32::setWindowFloating(true);
    check((GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, "floating sets topmost");
    win32::setWindowFloating(false);
    check((GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0, "not floating clears it");

    win32::setWindowBrightness(true);
    win32::setWindowBrightness(false);
    check(GetActiveWindow() == hwnd, "brightness change keeps the window active");

    win32::closeWindow();
    check(!closeReceived, "close is posted, not sent");
    pump();
    check(closeReceived, "close posts WM_CLOSE");

    win32::minimizeWindow();
    pump();
    check(IsIconic(hwnd) != 0, "minimize minimizes");

    DestroyWindow(hwnd);
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
