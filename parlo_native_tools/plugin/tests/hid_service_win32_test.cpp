#include "parlo_native_tools/plugin/win32/hid_service_win32.h"
#include "parlo_native_tools/plugin/tests/win32_message_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace parlo_native_tools::os {
namespace {

using testing::PumpFor;

RAWMOUSE Mouse(USHORT flags, USHORT data, LONG x, LONG y) {
    RAWMOUSE mouse = {};
    mouse.usButtonFlags = flags;
    mouse.usButtonData = data;
    mouse.lLastX = x;
    mouse.lLastY = y;
    return mouse;
}

struct MouseCase {
    const char* name;
    RAWMOUSE mouse;
    bool gives;
    int usage;
    int value;
    bool relative;
};

class RawMouseTest : public ::testing::TestWithParam<MouseCase> {};

TEST_P(RawMouseTest, GivesTheElement) {
    HidElementEvent event;
    ASSERT_EQ(ElementFromRawMouse(GetParam().mouse, &event), GetParam().gives);
    if (!GetParam().gives) {
        return;
    }
    EXPECT_EQ(event.usage_page, 1);
    EXPECT_EQ(event.usage, GetParam().usage);
    EXPECT_EQ(event.value, GetParam().value);
    EXPECT_EQ(event.is_relative, GetParam().relative);
    EXPECT_EQ(event.logical_minimum, GetParam().relative ? -32768 : 0);
    EXPECT_EQ(event.physical_maximum, GetParam().relative ? 32767 : 1);
    EXPECT_EQ(event.report_size, GetParam().relative ? 16 : 1);
    EXPECT_EQ(event.report_count, 1);
    EXPECT_FALSE(event.is_wrapping);
    EXPECT_TRUE(event.is_linear);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawMouseTest,
    ::testing::Values(
        MouseCase{"LeftDown", Mouse(RI_MOUSE_LEFT_BUTTON_DOWN, 0, 4, 0), true, 1, 1, false},
        MouseCase{"LeftUp", Mouse(RI_MOUSE_LEFT_BUTTON_UP, 0, 0, 0), true, 1, 0, false},
        MouseCase{"RightDown", Mouse(RI_MOUSE_RIGHT_BUTTON_DOWN, 0, 0, 0), true, 2, 1, false},
        MouseCase{"MiddleUp", Mouse(RI_MOUSE_MIDDLE_BUTTON_UP, 0, 0, 0), true, 3, 0, false},
        MouseCase{"LeftBeforeRight",
                  Mouse(RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_LEFT_BUTTON_UP, 0, 0, 0), true, 1, 0,
                  false},
        MouseCase{"WheelOfSixtyIsZero", Mouse(RI_MOUSE_WHEEL, 60, 0, 0), true, 0x38, 0, true},
        MouseCase{"WheelBack", Mouse(RI_MOUSE_WHEEL, static_cast<USHORT>(-240), 3, 0), true, 0x38,
                  -2, true},
        MouseCase{"XAndYGiveXOnly", Mouse(0, 0, 5, -3), true, 0x30, 5, true},
        MouseCase{"YAlone", Mouse(0, 0, 0, -3), true, 0x31, -3, true},
        MouseCase{"Button4IsNotTested", Mouse(RI_MOUSE_BUTTON_4_DOWN, 0, 0, 0), false, 0, 0,
                  false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(RawKeyboardTest, MakeCodeAndBreakFlag) {
    RAWKEYBOARD keyboard = {};
    keyboard.MakeCode = 0x1E;
    keyboard.Flags = RI_KEY_MAKE;
    HidElementEvent down = ElementFromRawKeyboard(keyboard);
    EXPECT_EQ(down.usage, 0x1E);
    EXPECT_EQ(down.usage_page, 7);
    EXPECT_EQ(down.value, 1);
    keyboard.Flags = RI_KEY_BREAK | RI_KEY_E0;
    HidElementEvent up = ElementFromRawKeyboard(keyboard);
    EXPECT_EQ(up.usage, 0x1E);  // the extended flag plays no part
    EXPECT_EQ(up.value, 0);
    EXPECT_EQ(up.logical_maximum, 1);
    EXPECT_FALSE(up.is_relative);
}

TEST(DevicePathTest, ReadsVendorAndProduct) {
    auto ids = HidIdsFromDevicePath(
        L"\\\\?\\HID#VID_0911&PID_0C1C&MI_00#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->vendor_id, 2321);
    EXPECT_EQ(ids->product_id, 3100);
    ids = HidIdsFromDevicePath(L"\\\\?\\hid#vid_046d&pid_c31c#x");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->vendor_id, 0x046D);
    EXPECT_FALSE(HidIdsFromDevicePath(L"\\\\?\\ACPI#PNP0303#4&1d401fb5&0"));
    EXPECT_FALSE(HidIdsFromDevicePath(L"VID_XYZW&PID_"));
}

// Wine has no dictation microphone (at most its own virtual keyboard and mouse devices): the
// walks do not find it, and every listener for it starts and stops cleanly without an event.
class Win32HidWithoutDeviceTest : public ::testing::Test {
protected:
    Win32HidService service;
};

TEST_F(Win32HidWithoutDeviceTest, WalksDoNotFindTheMicrophone) {
    const auto devices = service.EnumerateHidDevices();
    for (const auto& device : devices) {
        EXPECT_FALSE(device.vendor_id == 2321 && device.product_id == 3100);
        // Whatever is listed is also present.
        EXPECT_TRUE(service.HidDeviceIsPresent(device.vendor_id, device.product_id));
    }
    EXPECT_FALSE(service.HidDeviceIsPresent(2321, 3100));
    EXPECT_FALSE(service.SendHidOutputReport(2321, 3100, {0x02, 0x00, 0x80}));
}

TEST_F(Win32HidWithoutDeviceTest, WatcherSendsTheListOnceAndStops) {
    int lists = 0;
    const auto present = service.EnumerateHidDevices();
    auto watcher = service.CreateDeviceWatcher();
    watcher->Start([&](const std::vector<HidDeviceEntry>& devices) {
        ++lists;
        EXPECT_EQ(devices, present);
    });
    EXPECT_EQ(lists, 1);                                                   // sent during Start
    watcher->Start([&](const std::vector<HidDeviceEntry>&) { ++lists; });  // restart
    EXPECT_EQ(lists, 2);
    PumpFor(50);
    watcher->Stop();
    watcher.reset();
    EXPECT_EQ(lists, 2);
}

TEST_F(Win32HidWithoutDeviceTest, ReportListenerFallsBackAndStopsWithoutEvents) {
    std::atomic<int> reports{0};
    auto listener = service.CreateReportListener();
    listener->Start(2321, 3100, [&](const uint8_t*, size_t) { ++reports; });
    PumpFor(50);
    listener->Stop();
    listener->Stop();
    listener->Start(2321, 3100, [&](const uint8_t*, size_t) { ++reports; });
    listener.reset();
    EXPECT_EQ(reports.load(), 0);
}

TEST_F(Win32HidWithoutDeviceTest, InputListenerIgnoresInputOfOtherDevices) {
    int events = 0;
    auto listener = service.CreateInputListener();
    listener->Start(2321, 3100, [&](const HidElementEvent&) { ++events; });
    // Injected input comes from no device, so it is not the microphone's.
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = 'Q';
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
    PumpFor(100);
    listener->Stop();
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace parlo_native_tools::os
