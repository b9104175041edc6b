#include "quillpost/plugin/linux/x11_clipboard.h"

#include "quillpost/plugin/linux/x11_connection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <utility>
#include <vector>

namespace quillpost {

namespace {

bool WaitForEvent(Display* display, int type, XEvent& event, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == type) {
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

X11ClipboardOwner& X11ClipboardOwner::Instance() {
    static X11ClipboardOwner owner;
    return owner;
}

X11ClipboardOwner::~X11ClipboardOwner() {
    reader_.Stop();
}

bool X11ClipboardOwner::EnsureStarted() {
    if (started_) {
        return !failed_;
    }
    started_ = true;
    failed_ = !reader_.Start([this](const ReaderThread& reader) {
        Run(reader);
        // Requests from now on are answered at once instead of waiting for this thread.
        std::lock_guard lock(mutex_);
        failed_ = true;
        done_.notify_all();
    });
    return !failed_;
}

bool X11ClipboardOwner::SetText(const std::string& utf8) {
    std::unique_lock lock(mutex_);
    if (!EnsureStarted()) {
        return false;
    }
    request_ = utf8;
    requestDone_ = false;
    reader_.Wake();
    done_.wait(lock, [this] { return requestDone_ || failed_; });
    return requestDone_ && requestOk_;
}

bool X11ClipboardOwner::WaitUntilTextFetched(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return fetched_ || !served_; }) && fetched_;
}

std::optional<std::string> X11ClipboardOwner::OwnText() {
    std::lock_guard lock(mutex_);
    return served_;
}

void X11ClipboardOwner::Run(const ReaderThread& reader) {
    X11Connection connection;
    if (!connection) {
        return;
    }
    Display* d = connection.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom text = XInternAtom(d, "TEXT", False);
    const Atom plain = XInternAtom(d, "text/plain;charset=utf-8", False);
    const Atom timestamp = XInternAtom(d, "TIMESTAMP", False);
    XSync(d, False);
    Time owned_since = CurrentTime;

    std::vector<pollfd> fds = {{ConnectionNumber(d), POLLIN, 0}};
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
                std::lock_guard lock(mutex_);
                served_.reset();
                done_.notify_all();
            } else if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& req = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.display = req.display;
                reply.requestor = req.requestor;
                reply.selection = req.selection;
                reply.target = req.target;
                reply.time = req.time;
                reply.property = None;
                const Atom property = req.property == None ? req.target : req.property;
                bool delivered = false;
                std::optional<std::string> served;
                {
                    std::lock_guard lock(mutex_);
                    served = served_;
                }
                if (served && req.selection == clipboard) {
                    if (req.target == targets) {
                        const Atom list[] = {targets, timestamp, utf8, text, plain};
                        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(list), 5);
                        reply.property = property;
                    } else if (req.target == timestamp) {
                        const long value = static_cast<long>(owned_since);
                        XChangeProperty(d, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&value), 1);
                        reply.property = property;
                    } else if (req.target == utf8 || req.target == text || req.target == plain) {
                        XChangeProperty(d, req.requestor, property,
                                        req.target == plain ? plain : utf8, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(served->data()),
                                        static_cast<int>(served->size()));
                        reply.property = property;
                        delivered = true;
                    }
                }
                XSendEvent(d, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                // A requestor whose window is gone by now fails these requests; it is skipped
                // and the next one is served as usual.
                if (!connection.Sync() && delivered) {
                    std::lock_guard lock(mutex_);
                    fetched_ = true;
                    done_.notify_all();
                }
            }
        }

        std::optional<std::string> request;
        {
            std::lock_guard lock(mutex_);
            request = std::exchange(request_, std::nullopt);
        }
        if (request) {
            XSetSelectionOwner(d, clipboard, window, CurrentTime);
            const bool owned = XGetSelectionOwner(d, clipboard) == window;
            std::lock_guard lock(mutex_);
            served_ = owned ? request : std::nullopt;
            fetched_ = false;
            requestOk_ = owned;
            requestDone_ = true;
            done_.notify_all();
            continue;
        }

        if (!reader.Wait(fds, -1)) {
            break;
        }
    }
    XDestroyWindow(d, window);
}

std::optional<std::string> ReadX11ClipboardText(int timeout_ms) {
    if (auto own = X11ClipboardOwner::Instance().OwnText()) {
        return own;
    }
    X11Connection connection;
    if (!connection) {
        return std::nullopt;
    }
    Display* d = connection.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    if (XGetSelectionOwner(d, clipboard) == None) {
        return std::nullopt;
    }
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "PARLO_CLIPBOARD", False);
    XConvertSelection(d, clipboard, utf8, property, window, CurrentTime);
    XEvent event;
    if (!WaitForEvent(d, SelectionNotify, event, timeout_ms) || event.xselection.property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> result;
    if (XGetWindowProperty(d, window, property, 0, 0x7fffffff, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        type == utf8 && format == 8) {
        result = std::string(reinterpret_cast<const char*>(data), count);
    }
    if (data) {
        XFree(data);
    }
    return result;
}

}  // namespace quillpost
