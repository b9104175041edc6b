#pragma once

#include "parlo_native_tools/plugin/common/keyboard_listener.h"
#include "quillpost/plugin/linux/reader_thread.h"

#include <map>
#include <mutex>
#include <string>

namespace parlo_native_tools::os {

// The keyboard listener on an X display: XInput2 raw key events on the root window, read on a
// thread of its own with a connection of its own. Raw events are only observed, never grabbed,
// so every key still reaches the focused window. The server does not send raw events for
// auto-repeat, so the listener repeats "down" for a held key itself, at the server's
// auto-repeat delay and rate and only for keys the server repeats, as Windows reports them.
class X11KeyboardHook : public KeyboardHook {
public:
    // An empty display name means $DISPLAY.
    explicit X11KeyboardHook(std::string display_name = std::string());
    ~X11KeyboardHook() override;
    X11KeyboardHook(const X11KeyboardHook&) = delete;
    X11KeyboardHook& operator=(const X11KeyboardHook&) = delete;

    void Register(int32_t key_code, KeyEventCallback callback) override;
    void Clear() override;
    bool installed() const override { return installed_; }

    // True while the reader thread runs (false when the display could not be opened).
    bool listening() const { return reader_.running(); }

private:
    void Install();
    void Run(void* display, int xi_opcode, const quillpost::ReaderThread& reader);
    void Emit(int32_t key_code, KeyStatus status);

    std::string display_name_;
    bool installed_ = false;
    std::mutex mutex_;
    std::map<int32_t, KeyEventCallback> registrations_;
    quillpost::ReaderThread reader_;
};

}  // namespace parlo_native_tools::os
