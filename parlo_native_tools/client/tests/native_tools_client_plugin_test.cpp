// The client against the real native tools plug-in, loaded by the plug-in host: keys injected
// with XTest on the test display, HID devices from a fixture tree with FIFOs as device nodes.
#include "parlo_native_tools/client/native_tools_client.h"
#include "parlo_native_tools/plugin/tests/hid_fixture.h"
#include "platform_channels/host/plugin_host.h"
#include "tamber_utils/testing/wait_for.h"

#include <QtTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

using namespace parlo_native_tools;
using parlo_native_tools::testing::HidFixture;

namespace {
constexpr const char* kSpeechMike = "0003:00000911:00000C1C";
constexpr const char* kKeyboard = "0003:0000046D:0000C31C";

QList<int> deviceKeys(const QList<UsbHidDeviceInfo>& devices) {
    QList<int> keys;
    for (const auto& device : devices) {
        keys << device.vendorId * 100000 + device.productId;
    }
    return keys;
}
}  // namespace

class NativeToolsClientPluginTest : public QObject {
    Q_OBJECT

private:
    HidFixture fixture_;
    std::unique_ptr<platform_channels::PluginHost> host_;
    std::shared_ptr<ChannelParloNativeToolsPlatform> platform_;
    Display* display_ = nullptr;

    void tap(KeySym keysym) {
        press(keysym, true);
        press(keysym, false);
    }
    void press(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }

    // Waits until the listen is live (tapping `key` reports), then until every event in flight
    // has arrived (the sentinel key C, 67, comes back up last), and starts afresh.
    bool ready(QList<KeyCodeEvent>& events, KeySym key) {
        const bool live = QTest::qWaitFor(
            [&] {
                tap(key);
                return !events.isEmpty();
            },
            5000);
        tap(XK_c);
        const bool synced = QTest::qWaitFor([&] {
            return !events.isEmpty() && events.last() == KeyCodeEvent{67, KeyCodeEventType::up};
        });
        events.clear();
        return live && synced;
    }

private Q_SLOTS:
    void initTestCase() {
        const QByteArray name = qgetenv("DISPLAY");
        QVERIFY2(!name.isEmpty(), "needs an X display (DISPLAY); run inside scripts/with-test-env");
        display_ = XOpenDisplay(nullptr);
        QVERIFY2(display_, "cannot open the X display");
        // The plug-in reads its HID folders when it registers.
        qputenv("PARLO_HID_SYSFS_ROOT", QByteArray::fromStdString(fixture_.sysfs()));
        qputenv("PARLO_HID_DEV_ROOT", QByteArray::fromStdString(fixture_.dev()));
        host_ = std::make_unique<platform_channels::PluginHost>();
        QString error;
        QVERIFY2(host_->loadPlugin(QStringLiteral(PLUGIN_DIR "/parlo_native_tools_plugin"),
                                   "ParloNativeToolsPluginCApiRegisterWithRegistrar", &error),
                 qPrintable(error));
        platform_ = std::make_shared<ChannelParloNativeToolsPlatform>(host_.get());
        ParloNativeToolsPlatform::setInstance(platform_);
    }

    void cleanupTestCase() {
        platform_.reset();
        host_.reset();
        if (display_) {
            XCloseDisplay(display_);
        }
    }

    void hotkeysReportListedKeysWithSidedModifiers() {
        QList<KeyCodeEvent> events;
        auto subscription = ParloNativeTools::hotkeys()
                                .listen({163, 65, 160, 67})
                                .listen([&](const KeyCodeEvent& event) { events << event; });
        QVERIFY(ready(events, XK_a));
        tap(XK_b);  // not listed
        tap(XK_Control_R);
        tap(XK_Shift_L);
        tap(XK_Shift_R);  // 161: not listed
        tap(XK_a);
        const QList<KeyCodeEvent> expected = {
            {163, KeyCodeEventType::down}, {163, KeyCodeEventType::up},
            {160, KeyCodeEventType::down}, {160, KeyCodeEventType::up},
            {65, KeyCodeEventType::down},  {65, KeyCodeEventType::up}};
        QTRY_COMPARE(events.size(), expected.size());
        QCOMPARE(events, expected);
        tamber::testing::waitFor(ParloNativeTools::hotkeys().clearAll());
    }

    void heldKeyRepeatsDownThenOneUp() {
        unsigned delay = 0, interval = 0;
        XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval);
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, 50, 10);
        QList<KeyCodeEvent> events;
        auto subscription = ParloNativeTools::hotkeys().listen({66, 67}).listen(
            [&](const KeyCodeEvent& event) { events << event; });
        QVERIFY(ready(events, XK_b));
        press(XK_b, true);
        QTRY_VERIFY(events.size() >= 3);
        press(XK_b, false);
        QTRY_COMPARE(events.last().type, KeyCodeEventType::up);
        for (int i = 0; i < events.size() - 1; ++i) {
            QCOMPARE(events[i], (KeyCodeEvent{66, KeyCodeEventType::down}));
        }
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay, interval);
        XSync(display_, False);
        tamber::testing::waitFor(ParloNativeTools::hotkeys().clearAll());
    }

    void clearStopsAndANewListenReplacesTheList() {
        QList<KeyCodeEvent> first;
        auto firstSubscription = ParloNativeTools::hotkeys().listen({65, 67}).listen(
            [&](const KeyCodeEvent& event) { first << event; });
        QVERIFY(ready(first, XK_a));
        tamber::testing::waitFor(ParloNativeTools::hotkeys().clearAll());

        QList<KeyCodeEvent> second;
        auto secondSubscription = ParloNativeTools::hotkeys().listen({66, 67}).listen(
            [&](const KeyCodeEvent& event) { second << event; });
        QVERIFY(ready(second, XK_b));
        tap(XK_a);  // no longer listed
        tap(XK_b);
        QTRY_COMPARE(second.size(), 2);
        QCOMPARE(second.first(), (KeyCodeEvent{66, KeyCodeEventType::down}));
        // Nothing reached the first listen after the clear.
        QVERIFY(first.isEmpty());
        tamber::testing::waitFor(ParloNativeTools::hotkeys().clearAll());
    }

    void listsEachInterface() {
        fixture_.AddHidraw(0, kKeyboard);
        fixture_.AddHidraw(1, kSpeechMike);
        fixture_.AddHidraw(2, kSpeechMike);
        fixture_.AddHidraw(3, kSpeechMike);
        const auto devices = tamber::testing::waitFor(ParloNativeTools::usbHid().listDevices());
        QCOMPARE(deviceKeys(devices),
                 (QList<int>{1133 * 100000 + 49948, 232103100, 232103100, 232103100}));
        QCOMPARE(devices[1].deviceKey(), QStringLiteral("2321:3100"));
        QCOMPARE(devices[1].manufacturer, std::nullopt);
    }

    void reportsArriveReportIdFirstAndCancelStopsTheReader() {
        QList<UsbHidReportEvent> reports;
        auto subscription = ParloNativeTools::usbHid()
                                .listenReports(2321, 3100)
                                .listen([&](const UsbHidReportEvent& event) { reports << event; });
        // The reader opens the first interface of the microphone once the listen is handled.
        int device = -1;
        QTRY_VERIFY((device = HidFixture::OpenPeer(fixture_.HidrawNode(1), O_WRONLY)) >= 0);
        const uint8_t report[9] = {0x01, 0x00, 0x20, 0, 0, 0, 0, 0, 0};
        QCOMPARE(write(device, report, sizeof(report)), qsizetype(9));
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports[0].data, (QList<int>{1, 0, 0x20, 0, 0, 0, 0, 0, 0}));
        close(device);

        subscription.cancel();
        // Once the reader has stopped, nobody holds the node open for reading any more.
        QTRY_VERIFY(HidFixture::OpenPeer(fixture_.HidrawNode(1), O_WRONLY) < 0);
        QCOMPARE(reports.size(), 1);
    }

    void hotPlugSendsTheFullList() {
        QList<QList<UsbHidDeviceInfo>> lists;
        auto subscription = ParloNativeTools::usbHid().watchDevices().listen(
            [&](const QList<UsbHidDeviceInfo>& devices) { lists << devices; });
        QTRY_COMPARE(lists.size(), 1);
        QCOMPARE(lists[0].size(), 4);
        fixture_.AddHidraw(7, kSpeechMike);
        QTRY_VERIFY(!lists.isEmpty() && lists.last().size() == 5);
        fixture_.RemoveHidraw(7);
        fixture_.RemoveHidraw(0);
        QTRY_VERIFY(!lists.isEmpty() && lists.last().size() == 3);
        QCOMPARE(deviceKeys(lists.last()), (QList<int>{232103100, 232103100, 232103100}));
    }

    void sendDataWritesExactlyTheBytes() {
        const int reader = HidFixture::OpenPeer(fixture_.HidrawNode(1), O_RDONLY);
        QVERIFY(reader >= 0);
        const QByteArray led("\x02\x00\x80\xff\x01\x00\x00\x00\x00", 9);
        QVERIFY(tamber::testing::waitFor(ParloNativeTools::usbHid().sendData(led)));
        char buffer[64];
        QCOMPARE(read(reader, buffer, sizeof(buffer)), qsizetype(9));
        QCOMPARE(QByteArray(buffer, 9), led);
        close(reader);
        // Nobody serves the microphone's nodes now: refused, answered false.
        QVERIFY(!tamber::testing::waitFor(ParloNativeTools::usbHid().sendData(led)));
    }
};

QTEST_GUILESS_MAIN(NativeToolsClientPluginTest)
#include "native_tools_client_plugin_test.moc"
