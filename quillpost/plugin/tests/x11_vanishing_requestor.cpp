#include "quillpost/plugin/tests/x11_vanishing_requestor.h"

#include "quillpost/plugin/linux/x11_display.h"

#include <X11/Xlib.h>

namespace quillpost::testing {

bool RequestClipboardAndVanish() {
    X11Display display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    Display* d = display.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(d, "VANISHING_REQUESTOR", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False),
                      property, window, CurrentTime);
    XDestroyWindow(d, window);
    XSync(d, False);
    return true;
}

}  // namespace quillpost::testing
