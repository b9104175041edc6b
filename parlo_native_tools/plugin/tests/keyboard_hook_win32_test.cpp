/*
 * Tests the Windows keyboard hook wrapper by injecting real keystrokes with SendInput into a
 * visible, focused test window, then checking both the hook's callbacks and the window's own key
 * messages. The fixture creates and focuses the window for each test. Listen registers one
 * callback per code, and each callback appends to events_. WaitForEvents pumps messages until
 * enough events have arrived. One fixture-free test checks Classify's mapping of message
 * identifiers on its own. The other tests assert that only registered codes report, that keys
 * still reach the window, and that Clear uninstalls the hook so a later list starts fresh.
 */
#include "parlo_native_tools/plugin/win32/keyboard_hook_win32.h"
#include "parlo_native_tools/plugin/tests/win32_message_pump.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace parlo_native_tools::os {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using KeyEvent = std::pair<int32_t, KeyStatus>;

// Key messages that reached the test's focused window.
std::vector<std::pair<UINT, WPARAM>> g_window_keys;

// Records plain and system key messages so a test can confirm that a key the hook saw was not
// swallowed. Every message, recorded or not, still goes to DefWindowProcW.
LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP) {
        g_window_keys.emplace_back(message, wparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

class Win32KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The vector is global and outlives each fixture, so it must be emptied before every test
        // or earlier keys would satisfy a later check.
        g_window_keys.clear();
        WNDCLASSW window_class = {};
        window_class.lpfnWndProc = TestWindowProcedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ParloKeyboardTestWindow";
        // From the second test on, registration fails because the class already exists, and the
        // result is ignored. The class already registered uses the same procedure, so nothing
        // changes.
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, L"ParloKeyboardTestWindow", L"keys",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        // Foreground and focus are what route the SendInput keystrokes into this window's message
        // queue.
        SetForegroundWindow(window_);
        SetFocus(window_);
        PumpUntil([] { return true; });
    }

    void TearDown() override {
        // Clear runs before the window goes, so no hook callback can reach events_ after the
        // fixture starts tearing down.
        hook_.Clear();
        DestroyWindow(window_);
    }

    void Listen(std::initializer_list<int32_t> codes) {
        for (int32_t code : codes) {
            // Every code's callback appends to the same events_ vector, so events keep their
            // arrival order across codes.
            hook_.Register(
                code, [this](int32_t key, KeyStatus status) { events_.emplace_back(key, status); });
        }
    }

    static void Send(WORD key, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        // Zero flags make a key-down; KEYEVENTF_KEYUP makes the matching release.
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        SendInput(1, &input, sizeof(INPUT));
    }
    static void Tap(WORD key) {
        Send(key, false);
        Send(key, true);
    }

    bool WaitForEvents(size_t count) {
        // Waits for at least count events rather than exactly count; callers then compare the full
        // vector, so extra events still fail the test.
        return PumpUntil([&] { return events_.size() >= count; });
    }

    HWND window_ = nullptr;
    Win32KeyboardHook hook_;
    std::vector<KeyEvent> events_;
};

// An expected value of -1 marks messages Classify must reject (WM_CHAR and 0), 0 means down and 1
// means up. The system variants must classify like the plain ones.
TEST(Win32KeyboardClassifyTest, DownAndUpIncludingSystemKeys) {
    const std::pair<WPARAM, int> cases[] = {{WM_KEYDOWN, 0},  {WM_SYSKEYDOWN, 0}, {WM_KEYUP, 1},
                                            {WM_SYSKEYUP, 1}, {WM_CHAR, -1},      {0, -1}};
    for (const auto& [message, expected] : cases) {
        KeyStatus status;
        const bool classified = Win32KeyboardHook::Classify(message, &status);
        EXPECT_EQ(classified, expected >= 0) << message;
        if (classified) {
            EXPECT_EQ(status, expected == 0 ? KeyStatus::down : KeyStatus::up) << message;
        }
    }
}

TEST_F(Win32KeyboardTest, ReportsListedKeysAndTheyStillReachTheWindow) {
    // 163 is registered but never tapped, so only the two events for 65 may appear.
    Listen({163, 65});
    EXPECT_TRUE(hook_.installed());
    EXPECT_TRUE(hook_.hooked());
    Tap('A');
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events_, (std::vector<KeyEvent>{{65, KeyStatus::down}, {65, KeyStatus::up}}));
    const auto reached = [] {
        bool down = false;
        bool up = false;
        for (const auto& [message, key] : g_window_keys) {
            down = down || (message == WM_KEYDOWN && key == 'A');
            up = up || (message == WM_KEYUP && key == 'A');
        }
        return down && up;
    };
    // Retries with pumping, because the window's WM_KEYDOWN/WM_KEYUP can be dispatched after the
    // hook callbacks have already fired.
    EXPECT_TRUE(PumpUntil(reached)) << "the key did not reach the focused window";
}

TEST_F(Win32KeyboardTest, UnlistedKeysSendNothing) {
    Listen({65});
    // B and F9 are unregistered. Tapping A last and waiting for two events means anything reported
    // for B or F9 would sit before A's pair in events_.
    Tap('B');
    Tap(VK_F9);
    Tap('A');
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events_, (std::vector<KeyEvent>{{65, KeyStatus::down}, {65, KeyStatus::up}}));
}

TEST_F(Win32KeyboardTest, SystemKeysReportDownAndUp) {
    // F10 arrives as WM_SYSKEYDOWN/WM_SYSKEYUP rather than plain key messages, so this exercises
    // the system-key path end to end; 121 is VK_F10.
    Listen({VK_F10});
    Tap(VK_F10);
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events_, (std::vector<KeyEvent>{{121, KeyStatus::down}, {121, KeyStatus::up}}));
}

TEST_F(Win32KeyboardTest, ClearStopsReportingAndANewListReplacesTheOld) {
    Listen({66});
    hook_.Clear();
    EXPECT_FALSE(hook_.installed());
    EXPECT_FALSE(hook_.hooked());
    Tap('B');
    // No event is expected here, so there is nothing to wait for; a fixed 100 ms pump gives any
    // stray callback a chance to show up.
    PumpFor(100);
    EXPECT_TRUE(events_.empty());

    Listen({65});
    // B is tapped again after the new list, so the old code 66 must not come back.
    Tap('B');
    Tap('A');
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events_, (std::vector<KeyEvent>{{65, KeyStatus::down}, {65, KeyStatus::up}}));
}

}  // namespace
}  // namespace parlo_native_tools::os
