#pragma once

#include "quillpost/plugin/linux/x11_display.h"

#include <X11/Xlib.h>

#include <optional>

namespace quillpost {

// A request the X server refused.
struct X11Error {
    unsigned char error_code = 0;
    unsigned char request_code = 0;
};

// A connection to the default X display whose failed requests are kept for it instead of
// reaching the process's X error handler. Xlib's default handler ends the process, and only some
// hosts replace it, so the plug-in must not depend on the host for requests that can fail
// through no fault of its own, such as those on other applications' windows.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    explicit operator bool() const { return display_ != nullptr; }
    Display* get() const { return display_.get(); }

    // Waits until the server has handled every request sent so far and returns the first of
    // them that failed since the last call.
    std::optional<X11Error> Sync();

private:
    X11Display display_;
};

}  // namespace quillpost
