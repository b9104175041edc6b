#include "quillpost/plugin/tests/x11_vanishing_requestor.h"

#include "quillpost/plugin/linux/x11_display.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace quillpost::testing {

namespace {

bool WaitFor(Display* display, Window window, int type, XEvent& event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window) {
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

}  // namespace

bool RequestClipboardAndVanish(VanishAt when) {
    X11Display display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    Display* d = display.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    const Atom property = XInternAtom(d, "VANISHING_REQUESTOR", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False),
                      property, window, CurrentTime);
    if (when == VanishAt::duringTransfer) {
        XEvent event;
        if (!WaitFor(d, window, SelectionNotify, event) || event.xselection.property != property) {
            return false;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reading with delete asks for the first chunk.
        const bool read = XGetWindowProperty(d, window, property, 0, 1, True, AnyPropertyType,
                                             &type, &format, &count, &after, &data) == Success;
        if (data) {
            XFree(data);
        }
        if (!read || type != XInternAtom(d, "INCR", False)) {
            return false;
        }
        // Wait for the chunk to arrive, then leave without taking it.
        do {
            if (!WaitFor(d, window, PropertyNotify, event)) {
                return false;
            }
        } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
    }
    XDestroyWindow(d, window);
    XSync(d, False);
    return true;
}

}  // namespace quillpost::testing
