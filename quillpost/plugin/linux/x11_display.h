#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace quillpost {

struct X11DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A connection to an X server, closed by its owner.
using X11Display = std::unique_ptr<Display, X11DisplayCloser>;

}  // namespace quillpost
