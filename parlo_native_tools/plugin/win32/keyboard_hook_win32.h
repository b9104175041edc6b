#pragma once

#include "parlo_native_tools/plugin/common/keyboard_listener.h"
#include "quillpost/plugin/win32/unique_handle.h"

#include <windows.h>

#include <map>

namespace parlo_native_tools::os {

struct HookTraits : quillpost::Win32HandleTraits<HHOOK> {
    static void Close(HHOOK hook) { UnhookWindowsHookEx(hook); }
};

// The keyboard listener on Windows: a low-level keyboard hook (WH_KEYBOARD_LL) installed on the
// platform thread. Windows calls the hook procedure on that thread while it pumps messages, so
// registrations and callbacks need no lock. The procedure always passes the key on.
class Win32KeyboardHook : public KeyboardHook {
public:
    Win32KeyboardHook() = default;
    ~Win32KeyboardHook() override;
    Win32KeyboardHook(const Win32KeyboardHook&) = delete;
    Win32KeyboardHook& operator=(const Win32KeyboardHook&) = delete;

    void Register(int32_t key_code, KeyEventCallback callback) override;
    void Clear() override;
    bool installed() const override { return installed_; }
    bool hooked() const { return static_cast<bool>(hook_); }

    // The classification of the hook procedure: true with `status` set for a key transition.
    static bool Classify(WPARAM message, KeyStatus* status);

private:
    static LRESULT CALLBACK HookProcedure(int code, WPARAM wparam, LPARAM lparam);
    void Install();
    void Remove();

    std::map<int32_t, KeyEventCallback> registrations_;
    bool installed_ = false;
    quillpost::UniqueResource<HookTraits> hook_;
};

}  // namespace parlo_native_tools::os
