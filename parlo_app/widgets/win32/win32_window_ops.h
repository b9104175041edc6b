#pragma once

// The window operations on the application's window, with the Windows API steps the
// application relies on. Plain C++ so it also builds stand-alone for tests under Wine.

#include <functional>
#include <string>

namespace parlo::win32 {

// Where the operations' diagnostic lines go.
void setDebugSink(std::function<void(const std::string&)> sink);

// The window the operations act on, whether or not it is the active one. Without one (null,
// or a handle whose window is gone) each operation prints "No active window found." and its
// own line, and does nothing else.
void setApplicationWindow(void* hwnd);

void initializeWindow();
void resizeWindow(double width, double height);
void setWindowFloating(bool floating);
void setWindowBrightness(bool dark);
void enableWindowDrag();
void minimizeWindow();
void closeWindow();

// The page-to-window pixel ratio of a window handle (1 for no window).
double windowPixelRatio(void* hwnd);

}  // namespace parlo::win32
