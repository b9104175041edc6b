// GoogleTest first: the X headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "parlo_native_tools/plugin/linux/keyboard_hook_x11.h"
#include "parlo_native_tools/plugin/linux/keyboard_keysym_map.h"
#include "parlo_native_tools/plugin/tests/hid_fixture.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <utility>

namespace parlo_native_tools::os {
namespace {

using testing::Inbox;
using KeyEvent = std::pair<int32_t, KeyStatus>;

// A keysym paired with the Windows code that WindowsKeyCodeFromKeysym must return for it.
struct KeysymCase {
    unsigned long keysym;
    int32_t code;
};

class KeysymMapTest : public ::testing::TestWithParam<KeysymCase> {};

TEST_P(KeysymMapTest, GivesTheWindowsCode) {
    EXPECT_EQ(WindowsKeyCodeFromKeysym(GetParam().keysym), GetParam().code);
}

// Lower and upper case letters share the 65 to 90 range (a gives 65, Z gives 90). Keypad digits
// give 96 to 105, and F1 to F15 give 112 to 126. ISO_Level3_Shift gives 165 like Alt_R,
// AudioRecord gives 121 like F10, and a keysym with no mapping (adiaeresis) gives 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeysymMapTest,
    ::testing::Values(KeysymCase{XK_a, 65}, KeysymCase{XK_Z, 90}, KeysymCase{XK_0, 48},
                      KeysymCase{XK_9, 57}, KeysymCase{XK_KP_0, 96}, KeysymCase{XK_KP_9, 105},
                      KeysymCase{XK_F1, 112}, KeysymCase{XK_F15, 126}, KeysymCase{XK_space, 32},
                      KeysymCase{XK_Return, 13}, KeysymCase{XK_BackSpace, 8}, KeysymCase{XK_Tab, 9},
                      KeysymCase{XK_Left, 37}, KeysymCase{XK_Up, 38}, KeysymCase{XK_Right, 39},
                      KeysymCase{XK_Down, 40}, KeysymCase{XK_Shift_L, 160},
                      KeysymCase{XK_Shift_R, 161}, KeysymCase{XK_Control_L, 162},
                      KeysymCase{XK_Control_R, 163}, KeysymCase{XK_Alt_L, 164},
                      KeysymCase{XK_Alt_R, 165}, KeysymCase{XK_ISO_Level3_Shift, 165},
                      KeysymCase{XK_Super_L, 91}, KeysymCase{XK_Super_R, 92},
                      KeysymCase{XF86XK_AudioRecord, 121}, KeysymCase{XK_adiaeresis, 0}));

// One connection for the whole run: an X server resets when its last client leaves, and a
// connection attempted during that reset fails.
Display* TestDisplay() {
    // The static is initialised once, so every later call returns the same pointer, including a
    // null one if the first open failed. The connection is never closed.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// A real X display (Xvfb in the test environment) with a focused window of the test's own, into
// which keys are injected with XTest.
class X11KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        // A missing or empty DISPLAY fails the test rather than skipping it.
        ASSERT_TRUE(name && *name) << "needs an X display (DISPLAY); run inside "
                                      "scripts/with-test-env";
        display_ = TestDisplay();
        ASSERT_NE(display_, nullptr) << "cannot open the X display " << name;
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor))
            << "the X display has no XTEST extension";
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
        // StructureNotifyMask is what delivers MapNotify to the wait loop below. The key masks let
        // NextWindowKey see the injected keys on this same connection.
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        // Blocks until the server reports the window mapped, because XSetInputFocus on an
        // unviewable window raises BadMatch.
        for (XEvent e;;) {
            XNextEvent(display_, &e);
            if (e.type == MapNotify) {
                break;
            }
        }
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        // XSync flushes and waits, so the focus change is in place before any key is injected.
        XSync(display_, False);
    }

    void TearDown() override {
        // Only the window is destroyed; the shared display stays open for the next test.
        hook_.Clear();
        if (display_) {
            XDestroyWindow(display_, window_);
            XSync(display_, False);
        }
    }

    void Listen(std::initializer_list<int32_t> codes) {
        for (int32_t code : codes) {
            hook_.Register(code, [this](int32_t key, KeyStatus status) {
                events_.Put({key, status});
            });
        }
        // Checked after registration, because the hook opens its own display connection when the
        // first code is registered.
        ASSERT_TRUE(hook_.listening()) << "the listener could not open the display";
    }

    KeyCode Code(KeySym keysym) {
        // XKeysymToKeycode returns 0 when no key on the test keyboard produces the keysym. The
        // failure is recorded, but 0 is still returned and injected.
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        EXPECT_NE(code, 0) << "the test keyboard has no key for keysym " << keysym;
        return code;
    }

    void Press(KeySym keysym) {
        XTestFakeKeyEvent(display_, Code(keysym), True, CurrentTime);
        // Without XSync the fake event could stay in the client's output buffer, and the hook
        // would never see it.
        XSync(display_, False);
    }
    void Release(KeySym keysym) {
        XTestFakeKeyEvent(display_, Code(keysym), False, CurrentTime);
        XSync(display_, False);
    }
    void Tap(KeySym keysym) {
        Press(keysym);
        Release(keysym);
    }

    // The next key event that reached the test's focused window.
    std::pair<int, unsigned> NextWindowKey() {
        // Skips non-key events, such as those left from setup, and blocks with no timeout until a
        // key event arrives.
        for (XEvent e;;) {
            XNextEvent(display_, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                return {e.type, e.xkey.keycode};
            }
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    X11KeyboardHook hook_;
    Inbox<KeyEvent> events_;
};

TEST_F(X11KeyboardTest, ReportsListedKeysDownAndUpAndDoesNotSwallowThem) {
    Listen({163, 65});
    Tap(XK_a);
    EXPECT_EQ(events_.Take(), KeyEvent(65, KeyStatus::down));
    EXPECT_EQ(events_.Take(), KeyEvent(65, KeyStatus::up));
    // The key still reached the focused window.
    EXPECT_EQ(NextWindowKey(), std::make_pair(KeyPress, unsigned{Code(XK_a)}));
    EXPECT_EQ(NextWindowKey(), std::make_pair(KeyRelease, unsigned{Code(XK_a)}));
}

TEST_F(X11KeyboardTest, UnlistedKeysSendNothing) {
    Listen({65});
    Tap(XK_b);
    // Control_R is code 163, which this test does not register.
    Tap(XK_Control_R);
    Tap(XK_a);
    // Events are in order, so nothing came before A.
    EXPECT_EQ(events_.Take(), KeyEvent(65, KeyStatus::down));
    EXPECT_EQ(events_.Take(), KeyEvent(65, KeyStatus::up));
}

struct SidedCase {
    KeySym keysym;
    int32_t code;
};

// Reuses the full X11 fixture, adding a keysym and Windows code pair as the parameter.
class X11KeyCodeTest : public X11KeyboardTest, public ::testing::WithParamInterface<SidedCase> {};

TEST_P(X11KeyCodeTest, ReportsTheWindowsCode) {
    Listen({GetParam().code});
    Tap(GetParam().keysym);
    EXPECT_EQ(events_.Take(), KeyEvent(GetParam().code, KeyStatus::down));
    EXPECT_EQ(events_.Take(), KeyEvent(GetParam().code, KeyStatus::up));
}

// These go through a live display, not just the mapping function. AudioRecord and F10 both report
// 121, and KP_7 reports 103.
INSTANTIATE_TEST_SUITE_P(Keys, X11KeyCodeTest,
                         ::testing::Values(SidedCase{XK_Control_L, 162},
                                           SidedCase{XK_Control_R, 163}, SidedCase{XK_Shift_L, 160},
                                           SidedCase{XK_Shift_R, 161}, SidedCase{XK_Alt_L, 164},
                                           SidedCase{XK_Super_L, 91}, SidedCase{XK_F10, 121},
                                           SidedCase{XK_space, 32}, SidedCase{XK_Return, 13},
                                           SidedCase{XK_Left, 37}, SidedCase{XK_KP_7, 103},
                                           SidedCase{XF86XK_AudioRecord, 121}));

TEST_F(X11KeyboardTest, HeldKeyRepeatsDownThenOneUp) {
    // A quick auto-repeat on the test display; restored afterwards.
    unsigned delay = 0, interval = 0;
    // The current rate is saved so it can be restored at the end of the test.
    XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval);
    // A 50 ms delay then a 10 ms interval makes four repeats arrive within roughly 80 ms of the
    // press.
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, 50, 10);
    XSync(display_, False);

    Listen({65, 66});
    Press(XK_a);
    // Four consecutive downs are required with no up between them, so auto-repeat must reach the
    // callback as downs only.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(events_.Take(), KeyEvent(65, KeyStatus::down)) << "down number " << i;
    }
    Release(XK_a);
    std::optional<KeyEvent> event;
    // More repeats can land between the fourth Take and the release, so downs are drained until
    // exactly one up appears.
    do {
        event = events_.Take();
        ASSERT_TRUE(event);
    } while (*event == KeyEvent(65, KeyStatus::down));
    EXPECT_EQ(*event, KeyEvent(65, KeyStatus::up));
    // No repeat follows the release.
    Tap(XK_b);
    EXPECT_EQ(events_.Take(), KeyEvent(66, KeyStatus::down));

    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay, interval);
    XSync(display_, False);
}

TEST_F(X11KeyboardTest, ClearStopsReportingAndANewListenWorks) {
    Listen({66});
    ASSERT_TRUE(hook_.installed());
    hook_.Clear();
    EXPECT_FALSE(hook_.installed());
    // B is tapped while nothing is installed. The final size check proves this tap left no event
    // behind.
    Tap(XK_b);
    // A new list replaces the old one: B no longer reports, A does.
    Listen({65});
    Tap(XK_b);
    Tap(XK_a);
    EXPECT_EQ(events_.Take(), KeyEvent(65, KeyStatus::down));
    EXPECT_EQ(events_.Take(), KeyEvent(65, KeyStatus::up));
    // Only A's pair arrived; neither B tap reported, before or after the new list.
    EXPECT_EQ(events_.size(), 0u);
}

}  // namespace
}  // namespace parlo_native_tools::os
