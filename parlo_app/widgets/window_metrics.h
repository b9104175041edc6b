#pragma once

// Window size arithmetic shared by every platform (plain C++, also built for Windows).

namespace parlo {

// Window DPI is divided by this (not 96) to get the ratio between page and window pixels.
constexpr double kWindowDpiDivisor = 110.0;
constexpr double kFallbackPixelRatio = 1.2;

struct PixelRatio {
    double ratio;
    bool fellBack;  // neither DPI source gave a value
};

// `dpiForWindow` is the window's own DPI (0 when that query failed), `deviceDpi` the DPI of
// the window's device context (0 when unavailable).
PixelRatio pixelRatioFromDpi(unsigned dpiForWindow, int deviceDpi);

struct WindowSize {
    int width;
    int height;
    bool operator==(const WindowSize&) const = default;
};

// The window size in physical pixels for a page size in logical pixels; truncates.
WindowSize scaledWindowSize(double width, double height, double ratio);

}  // namespace parlo
