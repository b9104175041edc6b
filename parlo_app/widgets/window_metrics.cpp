#include "parlo_app/widgets/window_metrics.h"

namespace parlo {

PixelRatio pixelRatioFromDpi(unsigned dpiForWindow, int deviceDpi) {
    if (dpiForWindow != 0) {
        return {dpiForWindow / kWindowDpiDivisor, false};
    }
    if (deviceDpi != 0) {
        return {deviceDpi / kWindowDpiDivisor, false};
    }
    return {kFallbackPixelRatio, true};
}

WindowSize scaledWindowSize(double width, double height, double ratio) {
    return {static_cast<int>(width * ratio), static_cast<int>(height * ratio)};
}

}  // namespace parlo
