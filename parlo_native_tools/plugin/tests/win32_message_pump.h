#pragma once

// The Win32 tests' message pump: low-level hooks and raw input reach the test thread only while
// it dispatches its window messages.

#include <windows.h>

#include <functional>

namespace parlo_native_tools::testing {

// Dispatches the thread's messages until `done` holds, waking on each new message; the limit
// only guards against a hang. Returns whether `done` came to hold.
inline bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms = 5000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) {
            return true;
        }
        if (GetTickCount() - start > limit_ms) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Dispatches the thread's messages for `limit_ms`: for showing that something does not arrive.
inline void PumpFor(DWORD limit_ms) {
    PumpUntil([] { return false; }, limit_ms);
}

}  // namespace parlo_native_tools::testing
