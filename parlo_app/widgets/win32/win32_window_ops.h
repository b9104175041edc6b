#pragma once

// The window operations on the calling thread's active window, with the Windows API steps
// the application relies on. Plain C++ so it also builds stand-alone for tests under Wine.

#include <functional>
#include <string>

namespace parlo::win32 {

// Where the operations' diagnostic lines go.
void setDebugSink(std::function<void(const std::string&)> sink);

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
