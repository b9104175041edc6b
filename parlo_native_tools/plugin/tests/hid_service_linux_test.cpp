#include "parlo_native_tools/plugin/linux/hid_service_linux.h"
#include "parlo_native_tools/plugin/tests/hid_fixture.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <atomic>
#include <vector>

namespace parlo_native_tools::os {
namespace {

using testing::HidFixture;
using testing::Inbox;

constexpr const char* kSpeechMike = "0003:00000911:00000C1C";  // 2321:3100
constexpr const char* kKeyboard = "0003:0000046D:0000C31C";    // 1133:49948

class LinuxHidTest : public ::testing::Test {
protected:
    HidFixture fixture;
    LinuxHidService service{HidPaths{fixture.sysfs(), fixture.dev()}};
};

struct UeventCase {
    const char* text;
    bool ok;
    uint16_t vendor;
    uint16_t product;
};

class UeventTest : public ::testing::TestWithParam<UeventCase> {};

TEST_P(UeventTest, ReadsVendorAndProduct) {
    HidDeviceEntry ids;
    ASSERT_EQ(ParseHidUevent(GetParam().text, &ids), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(ids.vendor_id, GetParam().vendor);
        EXPECT_EQ(ids.product_id, GetParam().product);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UeventTest,
    ::testing::Values(UeventCase{"DRIVER=x\nHID_ID=0003:00000911:00000C1C\n", true, 2321, 3100},
                      UeventCase{"HID_ID=0005:0000046d:0000b023", true, 0x046D, 0xB023},
                      UeventCase{"HID_NAME=no ids\n", false, 0, 0},
                      UeventCase{"HID_ID=garbage\n", false, 0, 0}, UeventCase{"", false, 0, 0}));

TEST(HidIdTest, KeepsTheLow16Bits) {
    EXPECT_EQ(HidId(2321 + 65536), 2321);
    EXPECT_EQ(HidId(-1), 0xFFFF);
    EXPECT_EQ(HidId(3100), 3100);
}

TEST_F(LinuxHidTest, NoDeviceGivesAnEmptyList) {
    EXPECT_TRUE(service.EnumerateHidDevices().empty());
    EXPECT_FALSE(service.HidDeviceIsPresent(2321, 3100));
}

TEST_F(LinuxHidTest, ListsEachInterfaceInNumberOrderAndSkipsBrokenOnes) {
    fixture.AddHidraw(10, kKeyboard);
    fixture.AddHidraw(2, kSpeechMike);
    fixture.AddHidraw(3, kSpeechMike);
    fixture.AddHidraw(4, kSpeechMike);
    fixture.AddHidraw(5, kSpeechMike, /*with_node=*/false);  // node not there (yet)
    fixture.AddHidraw(6, "no ids");

    const std::vector<HidDeviceEntry> expected = {
        {2321, 3100}, {2321, 3100}, {2321, 3100}, {0x046D, 0xC31C}};
    EXPECT_EQ(service.EnumerateHidDevices(), expected);
    EXPECT_TRUE(service.HidDeviceIsPresent(2321, 3100));
    EXPECT_TRUE(service.HidDeviceIsPresent(HidId(2321 + 65536), 3100));
    EXPECT_FALSE(service.HidDeviceIsPresent(2321, 3101));
}

TEST_F(LinuxHidTest, SendWritesExactlyTheBytesToTheFirstInterfaceThatOpensForWriting) {
    fixture.AddHidraw(0, kSpeechMike);  // nobody serves it: does not open for writing
    fixture.AddHidraw(1, kSpeechMike);
    fixture.AddHidraw(2, kSpeechMike);
    const int second = HidFixture::OpenPeer(fixture.HidrawNode(1), O_RDONLY);
    const int third = HidFixture::OpenPeer(fixture.HidrawNode(2), O_RDONLY);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);

    const std::vector<uint8_t> report = {0x02, 0x00, 0x80, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(service.SendHidOutputReport(2321, 3100, report));

    uint8_t buffer[64];
    const ssize_t count = read(second, buffer, sizeof(buffer));
    ASSERT_EQ(count, static_cast<ssize_t>(report.size()));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), report);
    EXPECT_LT(read(third, buffer, sizeof(buffer)), 1);  // no other interface is written
    close(second);
    close(third);
}

TEST_F(LinuxHidTest, SendAnswersFalseWhenNoMatchingInterfaceOpensForWriting) {
    fixture.AddHidraw(0, kSpeechMike);
    fixture.AddHidraw(1, kKeyboard);
    const int keyboard = HidFixture::OpenPeer(fixture.HidrawNode(1), O_RDONLY);
    EXPECT_FALSE(service.SendHidOutputReport(2321, 3100, {0x02, 0x01}));
    EXPECT_FALSE(service.SendHidOutputReport(1, 2, {0x02, 0x01}));
    close(keyboard);
}

TEST_F(LinuxHidTest, ReportListenerDeliversEachReportReportIdFirst) {
    fixture.AddHidraw(0, kKeyboard);
    fixture.AddHidraw(1, kSpeechMike);
    Inbox<std::vector<uint8_t>> reports;
    auto listener = service.CreateReportListener();
    ASSERT_TRUE(listener->Start(2321, 3100, [&](const uint8_t* data, size_t size) {
        reports.Put(std::vector<uint8_t>(data, data + size));
    }));
    const int device = HidFixture::OpenPeer(fixture.HidrawNode(1), O_WRONLY);
    ASSERT_GE(device, 0);

    const std::vector<uint8_t> first = {0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> second = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(write(device, first.data(), first.size()), 9);
    EXPECT_EQ(reports.Take(), first);
    ASSERT_EQ(write(device, second.data(), second.size()), 9);
    EXPECT_EQ(reports.Take(), second);

    listener->Stop();
    EXPECT_EQ(reports.size(), 0u);
    close(device);
}

TEST_F(LinuxHidTest, ReportListenerStopsWhileTheDeviceSendsNothing) {
    fixture.AddHidraw(0, kSpeechMike);
    std::atomic<int> calls{0};
    auto listener = service.CreateReportListener();
    ASSERT_TRUE(listener->Start(2321, 3100, [&](const uint8_t*, size_t) { ++calls; }));
    listener->Stop();
    listener->Stop();  // a second stop is harmless
    // Restartable after a stop.
    ASSERT_TRUE(listener->Start(2321, 3100, [&](const uint8_t*, size_t) { ++calls; }));
    listener.reset();  // deletion stops it
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(LinuxHidTest, ReportListenerFailsForAnAbsentDevice) {
    fixture.AddHidraw(0, kKeyboard);
    auto listener = service.CreateReportListener();
    EXPECT_FALSE(listener->Start(2321, 3100, [](const uint8_t*, size_t) {}));
}

TEST_F(LinuxHidTest, ReportListenerEndsWhenTheDeviceGoesAway) {
    fixture.AddHidraw(0, kSpeechMike);
    Inbox<std::vector<uint8_t>> reports;
    auto listener = service.CreateReportListener();
    ASSERT_TRUE(listener->Start(2321, 3100, [&](const uint8_t* data, size_t size) {
        reports.Put(std::vector<uint8_t>(data, data + size));
    }));
    const int device = HidFixture::OpenPeer(fixture.HidrawNode(0), O_WRONLY);
    const uint8_t report[] = {0x01, 0x02};
    ASSERT_EQ(write(device, report, 2), 2);
    close(device);  // like an unplug: the reader sees the end and leaves its loop
    EXPECT_EQ(reports.Take(), (std::vector<uint8_t>{0x01, 0x02}));
    listener->Stop();
}

TEST_F(LinuxHidTest, WatcherSendsTheListAtStartAndAfterEachArrivalAndRemoval) {
    fixture.AddHidraw(0, kKeyboard);
    Inbox<std::vector<HidDeviceEntry>> lists;
    auto watcher = service.CreateDeviceWatcher();
    watcher->Start([&](const std::vector<HidDeviceEntry>& devices) { lists.Put(devices); });
    // The first list is sent during Start.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.Take(), (std::vector<HidDeviceEntry>{{0x046D, 0xC31C}}));

    fixture.AddHidraw(1, kSpeechMike);
    fixture.AddHidraw(2, kSpeechMike);
    const std::vector<HidDeviceEntry> both = {{0x046D, 0xC31C}, {2321, 3100}, {2321, 3100}};
    // One complete list per interface; the last one holds both interfaces.
    std::optional<std::vector<HidDeviceEntry>> list;
    do {
        list = lists.Take();
        ASSERT_TRUE(list) << "no connection event after the arrival";
    } while (*list != both);

    fixture.RemoveHidraw(1);
    fixture.RemoveHidraw(2);
    do {
        list = lists.Take();
        ASSERT_TRUE(list) << "no connection event after the removal";
    } while (*list != std::vector<HidDeviceEntry>{{0x046D, 0xC31C}});

    watcher->Stop();
    // Lists of changes that arrived together may still be queued; nothing is added after Stop.
    const size_t after_stop = lists.size();
    fixture.AddHidraw(3, kSpeechMike);
    watcher.reset();
    EXPECT_EQ(lists.size(), after_stop);
}

void WriteInput(int fd, std::initializer_list<input_event> events) {
    for (const input_event& event : events) {
        ASSERT_EQ(write(fd, &event, sizeof(event)), static_cast<ssize_t>(sizeof(event)));
    }
}

input_event Input(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

const input_event kSyn = Input(EV_SYN, SYN_REPORT, 0);

struct ElementCase {
    const char* name;
    std::vector<input_event> frame;
    int usage_page;
    int usage;
    int value;
    bool relative;
};

class ElementTest : public LinuxHidTest, public ::testing::WithParamInterface<ElementCase> {};

TEST_P(ElementTest, OneFrameGivesTheElementEvent) {
    fixture.AddEvdev(0, "046d", "c31c");  // another device
    fixture.AddEvdev(1, "0911", "0c1c");
    Inbox<HidElementEvent> events;
    auto listener = service.CreateInputListener();
    listener->Start(2321, 3100, [&](const HidElementEvent& event) { events.Put(event); });
    const int other = HidFixture::OpenPeer(fixture.EvdevNode(0), O_WRONLY);
    const int device = HidFixture::OpenPeer(fixture.EvdevNode(1), O_WRONLY);
    ASSERT_GE(device, 0);
    EXPECT_LT(other, 0) << "the listener opened another device's node";
    for (const auto& input : GetParam().frame) {
        WriteInput(device, {input});
    }
    WriteInput(device, {kSyn});

    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto event = events.Take();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->usage_page, GetParam().usage_page);
    EXPECT_EQ(event->usage, GetParam().usage);
    EXPECT_EQ(event->value, GetParam().value);
    EXPECT_EQ(event->is_relative, GetParam().relative);
    EXPECT_EQ(event->logical_minimum, GetParam().relative ? -32768 : 0);
    EXPECT_EQ(event->logical_maximum, GetParam().relative ? 32767 : 1);
    EXPECT_EQ(event->report_size, GetParam().relative ? 16 : 1);
    EXPECT_TRUE(event->is_linear);
    EXPECT_GT(event->timestamp, before - 60000);

    listener->Stop();
    // One event per frame, and nothing from the other device.
    EXPECT_EQ(events.size(), 0u);
    close(device);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementTest,
    ::testing::Values(ElementCase{"KeyDown",
                                  {Input(EV_MSC, MSC_SCAN, 0x70004), Input(EV_KEY, KEY_A, 1)},
                                  7,
                                  KEY_A,
                                  1,
                                  false},
                      ElementCase{
                          "KeyRepeatIsAMake", {Input(EV_KEY, KEY_F9, 2)}, 7, KEY_F9, 1, false},
                      ElementCase{"KeyUp", {Input(EV_KEY, KEY_A, 0)}, 7, KEY_A, 0, false},
                      ElementCase{"LeftDown", {Input(EV_KEY, BTN_LEFT, 1)}, 1, 1, 1, false},
                      ElementCase{"RightUp", {Input(EV_KEY, BTN_RIGHT, 0)}, 1, 2, 0, false},
                      ElementCase{"MiddleDown", {Input(EV_KEY, BTN_MIDDLE, 1)}, 1, 3, 1, false},
                      ElementCase{"ButtonBeatsMovement",
                                  {Input(EV_REL, REL_X, 5), Input(EV_KEY, BTN_RIGHT, 1)},
                                  1,
                                  2,
                                  1,
                                  false},
                      ElementCase{"Wheel", {Input(EV_REL, REL_WHEEL, -1)}, 1, 0x38, -1, true},
                      ElementCase{"XAndYGiveXOnly",
                                  {Input(EV_REL, REL_X, -7), Input(EV_REL, REL_Y, 3)},
                                  1,
                                  0x30,
                                  -7,
                                  true},
                      ElementCase{"YAlone", {Input(EV_REL, REL_Y, 3)}, 1, 0x31, 3, true}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(LinuxHidTest, InputListenerWithoutDeviceSendsNothingAndStops) {
    std::atomic<int> calls{0};
    auto listener = service.CreateInputListener();
    listener->Start(2321, 3100, [&](const HidElementEvent&) { ++calls; });
    listener->Stop();
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace parlo_native_tools::os
