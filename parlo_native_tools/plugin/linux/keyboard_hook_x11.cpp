#include "parlo_native_tools/plugin/linux/keyboard_hook_x11.h"

#include "parlo_native_tools/plugin/linux/keyboard_keysym_map.h"
#include "quillpost/plugin/linux/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <chrono>
#include <vector>

namespace parlo_native_tools::os {

namespace {

using Clock = std::chrono::steady_clock;

bool IsKeypadNavigation(KeySym keysym) {
    return keysym >= XK_KP_Home && keysym <= XK_KP_Delete;
}

// Virtual-key code per X key code of the current keyboard mapping. Keypad keys report their
// digit whatever the Num Lock state, since the application names them by their digit.
std::vector<int32_t> BuildKeyTable(Display* display) {
    int min_code = 0;
    int max_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    std::vector<int32_t> table(256, 0);
    for (int code = min_code; code <= max_code && code < 256; ++code) {
        KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
        if (IsKeypadNavigation(keysym)) {
            const KeySym shifted = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 1);
            if (WindowsKeyCodeFromKeysym(shifted) != 0) {
                keysym = shifted;
            }
        }
        table[static_cast<size_t>(code)] = WindowsKeyCodeFromKeysym(keysym);
    }
    return table;
}

// Core key codes are 8 to 255; XI2 may report larger ones, which no table here covers.
bool InCoreRange(int key_code) {
    return key_code > 0 && key_code < 256;
}

bool KeyRepeats(Display* display, int key_code) {
    if (!InCoreRange(key_code)) {
        return false;
    }
    XKeyboardState state;
    XGetKeyboardControl(display, &state);
    if (state.global_auto_repeat != AutoRepeatModeOn) {
        return false;
    }
    return (state.auto_repeats[key_code / 8] >> (key_code % 8)) & 1;
}

}  // namespace

X11KeyboardHook::X11KeyboardHook(std::string display_name)
    : display_name_(std::move(display_name)) {}

X11KeyboardHook::~X11KeyboardHook() {
    Clear();
}

void X11KeyboardHook::Register(int32_t key_code, KeyEventCallback callback) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        registrations_[key_code] = std::move(callback);
    }
    if (!installed_) {
        Install();
    }
}

void X11KeyboardHook::Clear() {
    {
        // Waits for a callback in progress; none runs after this block.
        std::lock_guard<std::mutex> lock(mutex_);
        registrations_.clear();
    }
    // Ends the reader, which closes its display.
    reader_.Stop();
    installed_ = false;
}

void X11KeyboardHook::Install() {
    // Like a failed hook installation on Windows: installed stays true and nothing is reported
    // until the next Clear.
    installed_ = true;
    quillpost::X11Display display(
        XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str()));
    if (!display) {
        return;
    }
    Display* d = display.get();
    // A lost X connection must end the listener, not the process (Xlib's default is exit).
    XSetIOErrorExitHandler(
        d, [](Display*, void*) {}, nullptr);
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &first_event, &first_error) ||
        XIQueryVersion(d, &major, &minor) != Success) {
        return;
    }
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask_bits, XI_RawKeyPress);
    XISetMask(mask_bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(mask_bits);
    mask.mask = mask_bits;
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XSync(d, False);

    // The reader owns the display from here on and closes it when it ends.
    reader_.Start([this, owned = std::move(display), opcode](
                      const quillpost::ReaderThread& reader) { Run(owned.get(), opcode, reader); });
}

void X11KeyboardHook::Emit(int32_t key_code, KeyStatus status) {
    if (key_code == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = registrations_.find(key_code);
    if (it != registrations_.end() && it->second) {
        it->second(key_code, status);
    }
}

void X11KeyboardHook::Run(void* opaque_display, int xi_opcode,
                          const quillpost::ReaderThread& reader) {
    auto* display = static_cast<Display*>(opaque_display);
    std::vector<int32_t> table = BuildKeyTable(display);

    // The key that auto-repeats, as on Windows the one pressed last.
    int repeat_key = 0;
    Clock::time_point next_repeat;
    std::chrono::milliseconds repeat_interval(40);

    std::vector<pollfd> fds = {{ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                table = BuildKeyTable(display);
                continue;
            }
            if (event.type != GenericEvent || event.xcookie.extension != xi_opcode ||
                !XGetEventData(display, &event.xcookie)) {
                continue;
            }
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            const int key = raw->detail;
            const int32_t code = InCoreRange(key) ? table[static_cast<size_t>(key)] : 0;
            if (event.xcookie.evtype == XI_RawKeyPress) {
                Emit(code, KeyStatus::down);
                if (KeyRepeats(display, key)) {
                    unsigned int delay = 660;
                    unsigned int interval = 40;
                    XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
                    repeat_key = key;
                    repeat_interval = std::chrono::milliseconds(interval > 0 ? interval : 40);
                    next_repeat = Clock::now() + std::chrono::milliseconds(delay);
                } else {
                    repeat_key = 0;
                }
            } else if (event.xcookie.evtype == XI_RawKeyRelease) {
                if (key == repeat_key) {
                    repeat_key = 0;
                }
                Emit(code, KeyStatus::up);
            }
            XFreeEventData(display, &event.xcookie);
        }

        int timeout = -1;
        if (repeat_key != 0) {
            const auto now = Clock::now();
            if (now >= next_repeat) {
                Emit(table[static_cast<size_t>(repeat_key)], KeyStatus::down);
                next_repeat += repeat_interval;
                if (next_repeat < now) {
                    next_repeat = now + repeat_interval;
                }
                continue;
            }
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(next_repeat - now).count());
        }
        if (!reader.Wait(fds, timeout)) {
            break;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            break;  // the display went away
        }
    }
}

}  // namespace parlo_native_tools::os
