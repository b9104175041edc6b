// Runs the Win32 window operations against real windows (under Wine in CI).
#define _WIN32_WINNT 0x0A00
#include "parlo_app/widgets/win32/win32_window_ops.h"
#include "parlo_app/widgets/window_metrics.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
int failures = 0;
std::vector<std::string> lines;
HWND closedWindow = nullptr;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) {
        ++failures;
    }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        closedWindow = hwnd;  // kept open so the test can go on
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

HWND createWindow(const wchar_t* title, int x) {
    HWND hwnd = CreateWindowExW(0, L"ParloWindowOpsTest", title, WS_OVERLAPPEDWINDOW, x, 50, 300,
                                300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

void activate(HWND hwnd) {
    SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
    pump();
}

SIZE sizeOf(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

bool topmost(HWND hwnd) {
    return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool hasCaption(HWND hwnd) {
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

struct Operation {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> linesWithoutWindow;
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> all = {
        {"initialize",
         [] { parlo::win32::initializeWindow(); },
         {"No active window found.", "No active window found to initialize."}},
        {"resize",
         [] { parlo::win32::resizeWindow(450, 600); },
         {"No active window found.", "No active window found to resize."}},
        {"floating",
         [] { parlo::win32::setWindowFloating(true); },
         {"Set Floating: true", "No active window found.",
          "No active window found to set floating state."}},
        {"brightness",
         [] { parlo::win32::setWindowBrightness(true); },
         {"No active window found.", "No active window found to set brightness."}},
        {"drag",
         [] { parlo::win32::enableWindowDrag(); },
         {"No active window found.", "No active window found to drag."}},
        {"minimize",
         [] { parlo::win32::minimizeWindow(); },
         {"No active window found.", "No active window found to minimize."}},
        {"close",
         [] { parlo::win32::closeWindow(); },
         {"No active window found.", "No active window found to close."}},
    };
    return all;
}

// Every operation only reports that there is no window, and `other` is left as it was.
void checkNoWindow(HWND other, const std::string& situation) {
    const SIZE before = sizeOf(other);
    for (const Operation& operation : operations()) {
        lines.clear();
        operation.run();
        pump();
        check(lines == operation.linesWithoutWindow,
              situation + ": " + operation.name + " prints its no-window lines");
    }
    const SIZE after = sizeOf(other);
    check(after.cx == before.cx && after.cy == before.cy && !topmost(other) && hasCaption(other) &&
              IsIconic(other) == 0 && closedWindow == nullptr,
          situation + ": the other window is untouched");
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

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ParloWindowOpsTest";
    RegisterClassW(&windowClass);
    HWND app = createWindow(L"Parlo", 50);
    HWND other = createWindow(L"Browser", 400);
    activate(other);
    check(GetActiveWindow() == other, "another window is active");

    // The active window is never a stand-in for the application's window.
    checkNoWindow(other, "no window named");

    win32::setApplicationWindow(app);
    activate(other);
    check(GetActiveWindow() == other, "another window is active again");

    win32::initializeWindow();
    check(!hasCaption(app) && hasCaption(other), "initialize removes the caption of the window");

    const SIZE otherSize = sizeOf(other);
    lines.clear();
    win32::resizeWindow(450, 600);
    const double ratio = win32::windowPixelRatio(app);
    const WindowSize expected = scaledWindowSize(450, 600, ratio);
    const SIZE appSize = sizeOf(app);
    std::printf("      DPI ratio %.4f, window %ld x %ld\n", ratio, appSize.cx, appSize.cy);
    check(appSize.cx == expected.width && appSize.cy == expected.height,
          "resize scales the page size of the window by DPI / 110");
    check(sizeOf(other).cx == otherSize.cx && sizeOf(other).cy == otherSize.cy,
          "resize leaves the active window alone");
    check(lines.empty(), "resize prints nothing");
    check(ratio == GetDpiForWindow(app) / 110.0, "ratio is the window DPI over 110");

    activate(other);
    win32::setWindowFloating(true);
    check(topmost(app) && !topmost(other), "floating sets topmost on the window");
    win32::setWindowFloating(false);
    check(!topmost(app), "not floating clears it");

    activate(other);
    win32::setWindowBrightness(true);
    win32::setWindowBrightness(false);
    check(GetActiveWindow() == other, "brightness change does not activate the window");

    win32::closeWindow();
    check(closedWindow == nullptr, "close is posted, not sent");
    pump();
    check(closedWindow == app, "close posts WM_CLOSE to the window");
    closedWindow = nullptr;

    activate(other);
    win32::minimizeWindow();
    pump();
    check(IsIconic(app) != 0 && IsIconic(other) == 0, "minimize minimizes the window");

    // A window that is gone reads as none.
    DestroyWindow(app);
    pump();
    ShowWindow(other, SW_RESTORE);
    activate(other);
    checkNoWindow(other, "window destroyed");

    DestroyWindow(other);
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
