#include "parlo_native_tools/plugin/win32/keyboard_hook_win32.h"

namespace parlo_native_tools::os {

namespace {
// The hook whose registrations the hook procedure consults; touched on the platform thread only.
Win32KeyboardHook* g_active_hook = nullptr;
}  // namespace

Win32KeyboardHook::~Win32KeyboardHook() {
    Clear();
}

void Win32KeyboardHook::Register(int32_t key_code, KeyEventCallback callback) {
    registrations_[key_code] = std::move(callback);
    if (!installed_) {
        Install();
    }
}

void Win32KeyboardHook::Clear() {
    registrations_.clear();
    Remove();
}

void Win32KeyboardHook::Install() {
    installed_ = true;
    g_active_hook = this;
    // Not checked: a failed installation reports nothing until the next Clear resets it.
    hook_.reset(SetWindowsHookExW(WH_KEYBOARD_LL, HookProcedure, nullptr, 0));
}

void Win32KeyboardHook::Remove() {
    if (!installed_) {
        return;
    }
    hook_.reset();
    if (g_active_hook == this) {
        g_active_hook = nullptr;
    }
    installed_ = false;
}

bool Win32KeyboardHook::Classify(WPARAM message, KeyStatus* status) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            *status = KeyStatus::down;
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            *status = KeyStatus::up;
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK Win32KeyboardHook::HookProcedure(int code, WPARAM wparam, LPARAM lparam) {
    KeyStatus status;
    if (code == HC_ACTION && g_active_hook && Classify(wparam, &status)) {
        const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        const auto key_code = static_cast<int32_t>(record->vkCode);
        const auto& registrations = g_active_hook->registrations_;
        const auto it = registrations.find(key_code);
        if (it != registrations.end() && it->second) {
            it->second(key_code, status);
        }
    }
    // Never a value of its own: the key always travels on.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace parlo_native_tools::os
