#include "quillpost/plugin/linux/x11_connection.h"

#include <array>
#include <mutex>
#include <type_traits>
#include <utility>

namespace quillpost {

namespace {

// Routes X errors of the plug-in's connections to those connections and every other error to
// the handler that was in place before. Xlib keeps one handler per process and passes it no
// context of ours, so this table has to be shared by every connection of the library.
class ErrorRouter {
public:
    // False when the table is full; the connection must not be used then.
    bool Add(Display* display) {
        std::lock_guard lock(mutex_);
        for (auto& slot : slots_) {
            if (!slot.display) {
                slot = Slot{display, std::nullopt};
                if (!installed_) {
                    previous_ = XSetErrorHandler(&ErrorRouter::Handle);
                    installed_ = true;
                }
                return true;
            }
        }
        return false;
    }

    // Called after the display is closed: errors that closing brings in still land here.
    void Remove(Display* display) {
        std::lock_guard lock(mutex_);
        bool any = false;
        bool removed = false;
        for (auto& slot : slots_) {
            // The address of a closed display may already belong to a newer connection.
            if (!removed && slot.display == display) {
                slot = Slot{};
                removed = true;
            }
            any = any || slot.display != nullptr;
        }
        if (any || !installed_) {
            return;
        }
        // Hand the process its handler back, unless someone installed theirs over ours since:
        // theirs may pass errors on to ours, so ours stays.
        const XErrorHandler current = XSetErrorHandler(previous_);
        if (current == &ErrorRouter::Handle) {
            installed_ = false;
        } else {
            XSetErrorHandler(current);
        }
    }

    std::optional<X11Error> Take(Display* display) {
        std::lock_guard lock(mutex_);
        for (auto& slot : slots_) {
            if (slot.display == display) {
                return std::exchange(slot.error, std::nullopt);
            }
        }
        return std::nullopt;
    }

    static ErrorRouter& Instance() { return instance_; }

private:
    struct Slot {
        Display* display = nullptr;
        std::optional<X11Error> error;
    };

    static int Handle(Display* display, XErrorEvent* event) {
        XErrorHandler previous = nullptr;
        {
            auto& router = Instance();
            std::lock_guard lock(router.mutex_);
            for (auto& slot : router.slots_) {
                if (slot.display == display) {
                    if (!slot.error) {
                        slot.error = X11Error{event->error_code, event->request_code};
                    }
                    return 0;
                }
            }
            previous = router.previous_;
        }
        return previous ? previous(display, event) : 0;
    }

    // Trivially destructible, so threads that close their connection while the process exits
    // never meet a destroyed table.
    std::mutex mutex_;
    // A plug-in holds a handful of connections at once.
    std::array<Slot, 32> slots_{};
    XErrorHandler previous_ = nullptr;
    bool installed_ = false;

    static ErrorRouter instance_;
};

// Constant-initialised: ready before any constructor of the library runs.
ErrorRouter ErrorRouter::instance_;
static_assert(std::is_trivially_destructible_v<ErrorRouter>);

}  // namespace

X11Connection::X11Connection() : display_(XOpenDisplay(nullptr)) {
    if (display_ && !ErrorRouter::Instance().Add(display_.get())) {
        display_.reset();
    }
}

X11Connection::~X11Connection() {
    Display* const display = display_.get();
    if (display) {
        display_.reset();
        ErrorRouter::Instance().Remove(display);
    }
}

std::optional<X11Error> X11Connection::Sync() {
    XSync(display_.get(), False);
    return ErrorRouter::Instance().Take(display_.get());
}

}  // namespace quillpost
