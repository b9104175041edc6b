#include "parlo_native_tools/client/native_tools_client.h"
#include "tamber_utils/testing/wait_for.h"

#include <QDateTime>
#include <QtTest>

#include <stdexcept>

using namespace parlo_native_tools;
using platform_channels::EncodableList;
using platform_channels::EncodableMap;
using platform_channels::EncodableValue;

Q_DECLARE_METATYPE(platform_channels::EncodableValue)

namespace {

EncodableValue map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
    EncodableMap result;
    for (const auto& [key, value] : entries) {
        result[EncodableValue(key)] = value;
    }
    return result;
}

QString errorText(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Records what the façade asks of the platform.
class RecordingPlatform : public ParloNativeToolsPlatform {
public:
    tamber::StreamController<KeyCodeEvent> keys;
    QList<int> listenedCodes;
    QList<int> sent;  // vendor, product, interface
    QByteArray sentData;
    int clears = 0;

    tamber::Stream<KeyCodeEvent> listenHotkeys(QList<int> keyCodes) override {
        listenedCodes = keyCodes;
        return keys.stream();
    }
    QCoro::Task<> clearHotkeyListeners() override {
        ++clears;
        co_return;
    }
    QCoro::Task<QList<UsbHidDeviceInfo>> listUsbHidDevices() override { co_return {}; }
    tamber::Stream<QList<UsbHidDeviceInfo>> watchUsbHidDevices() override {
        return devices.stream();
    }
    tamber::Stream<UsbHidKeyEvent> listenUsbHid(int, int) override { return elements.stream(); }
    tamber::Stream<UsbHidReportEvent> listenUsbHidReports(int, int) override {
        return reports.stream();
    }
    QCoro::Task<bool> sendUsbHidData(int vendorId, int productId, int interfaceNumber,
                                     QByteArray data) override {
        sent = {vendorId, productId, interfaceNumber};
        sentData = data;
        co_return true;
    }

    tamber::StreamController<QList<UsbHidDeviceInfo>> devices;
    tamber::StreamController<UsbHidKeyEvent> elements;
    tamber::StreamController<UsbHidReportEvent> reports;
};

}  // namespace

class NativeToolsClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyEventDecodes_data() {
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("error");
        QTest::newRow("down") << map({{"keyCode", int32_t{65}}, {"status", "down"}}) << 65 << true
                              << QString();
        QTest::newRow("up") << map({{"status", "up"}, {"keyCode", int32_t{163}}}) << 163 << false
                            << QString();
        QTest::newRow("64-bit code")
            << map({{"keyCode", int64_t{91}}, {"status", "up"}}) << 91 << false << QString();
        QTest::newRow("unknown status")
            << map({{"keyCode", int32_t{65}}, {"status", "pressed"}}) << 0 << false
            << QStringLiteral("Unknown key event status: pressed");
        QTest::newRow("status not text")
            << map({{"keyCode", int32_t{65}}, {"status", int32_t{1}}}) << 0 << false
            << QStringLiteral("Expected a text for \"status\"");
        QTest::newRow("code not integer")
            << map({{"keyCode", "A"}, {"status", "down"}}) << 0 << false
            << QStringLiteral("Expected an integer for \"keyCode\"");
        QTest::newRow("code missing")
            << map({{"status", "down"}}) << 0 << false << QStringLiteral("Missing \"keyCode\"");
        QTest::newRow("not a map") << EncodableValue(int32_t{65}) << 0 << false
                                   << QStringLiteral("Expected a map for a keyboard event");
    }

    void keyEventDecodes() {
        QFETCH(EncodableValue, value);
        QFETCH(int, keyCode);
        QFETCH(bool, down);
        QFETCH(QString, error);
        if (!error.isEmpty()) {
            QCOMPARE(errorText([&] { decodeKeyCodeEvent(value); }), error);
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, decodeKeyCodeEvent(value));
            return;
        }
        const KeyCodeEvent event = decodeKeyCodeEvent(value);
        QCOMPARE(event.keyCode, keyCode);
        QCOMPARE(event.type, down ? KeyCodeEventType::down : KeyCodeEventType::up);
    }

    void deviceListDecodes() {
        QVERIFY(decodeUsbHidDeviceList(EncodableValue()).isEmpty());

        const EncodableValue mike =
            map({{"vendorId", int32_t{2321}}, {"productId", int32_t{3100}}});
        const auto devices =
            decodeUsbHidDeviceList(EncodableList{mike,
                                                 map({{"vendorId", int32_t{1133}},
                                                      {"productId", int32_t{49948}},
                                                      {"manufacturer", "Logitech"},
                                                      {"isOpen", true},
                                                      {"versionNumber", int32_t{3}},
                                                      {"devicePath", EncodableValue()}}),
                                                 mike});
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices[0].deviceKey(), QStringLiteral("2321:3100"));
        QCOMPARE(devices[0].manufacturer, std::nullopt);
        QCOMPARE(devices[1].manufacturer, std::optional<QString>(QStringLiteral("Logitech")));
        QCOMPARE(devices[1].isOpen, std::optional<bool>(true));
        QCOMPARE(devices[1].versionNumber, std::optional<int>(3));
        QCOMPARE(devices[1].devicePath, std::nullopt);
        QCOMPARE(devices[2], devices[0]);
    }

    void deviceListRejectsWrongTypes_data() {
        QTest::addColumn<EncodableValue>("value");
        QTest::newRow("manufacturer number") << EncodableValue(EncodableList{map(
            {{"vendorId", int32_t{1}}, {"productId", int32_t{2}}, {"manufacturer", int32_t{5}}})});
        QTest::newRow("missing product")
            << EncodableValue(EncodableList{map({{"vendorId", int32_t{1}}})});
        QTest::newRow("element not a map") << EncodableValue(EncodableList{EncodableValue("x")});
        QTest::newRow("not a list") << map({{"vendorId", int32_t{1}}});
        QTest::newRow("isOpen text") << EncodableValue(EncodableList{
            map({{"vendorId", int32_t{1}}, {"productId", int32_t{2}}, {"isOpen", "yes"}})});
    }

    void deviceListRejectsWrongTypes() {
        QFETCH(EncodableValue, value);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, decodeUsbHidDeviceList(value));
    }

    void elementEventDecodes() {
        const auto full = decodeUsbHidKeyEvent(map({{"timestamp", int64_t{1700000000123}},
                                                    {"usage", int32_t{0x30}},
                                                    {"usagePage", int32_t{1}},
                                                    {"value", int32_t{-7}},
                                                    {"elementType", "input"},
                                                    {"logicalMinimum", int32_t{-32768}},
                                                    {"logicalMaximum", int32_t{32767}},
                                                    {"reportSize", int32_t{16}},
                                                    {"isRelative", true},
                                                    {"isWrapping", false}}),
                                               42);
        QCOMPARE(full.timestamp, int64_t{1700000000123});
        QCOMPARE(full.usage, 0x30);
        QCOMPARE(full.value, -7);
        QCOMPARE(full.elementType, std::optional(UsbHidElementType::input));
        QCOMPARE(full.logicalMinimum, std::optional(-32768));
        QCOMPARE(full.unit, std::nullopt);
        QCOMPARE(full.isRelative, std::optional(true));
        QCOMPARE(full.isLinear, std::nullopt);

        // No timestamp: the time of arrival; an unknown element type: none.
        const auto bare = decodeUsbHidKeyEvent(map({{"usage", int32_t{4}},
                                                    {"usagePage", int32_t{7}},
                                                    {"value", int32_t{1}},
                                                    {"elementType", "button"}}),
                                               42);
        QCOMPARE(bare.timestamp, int64_t{42});
        QCOMPARE(bare.elementType, std::nullopt);

        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            decodeUsbHidKeyEvent(
                map({{"usage", "4"}, {"usagePage", int32_t{7}}, {"value", int32_t{1}}}), 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 decodeUsbHidKeyEvent(map({{"usage", int32_t{4}},
                                                           {"usagePage", int32_t{7}},
                                                           {"value", int32_t{1}},
                                                           {"isLinear", int32_t{1}}}),
                                                      0));
    }

    void reportEventDecodes() {
        const auto event = decodeUsbHidReportEvent(
            map({{"data", EncodableList{int32_t{1}, int32_t{0}, int32_t{255}}}}));
        QCOMPARE(event.data, (QList<int>{1, 0, 255}));
        QCOMPARE(event.toString(), QStringLiteral("UsbHidReportEvent{data: [1, 0, 255]}"));
        QCOMPARE(UsbHidReportEvent{}.toString(), QStringLiteral("UsbHidReportEvent{data: []}"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 decodeUsbHidReportEvent(map({{"data", std::vector<uint8_t>{1}}})));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, decodeUsbHidReportEvent(map({})));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 decodeUsbHidReportEvent(map({{"data", EncodableList{"1"}}})));
    }

    void setInstanceRefusesNull() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 ParloNativeToolsPlatform::setInstance(nullptr));
    }

    void facadeForwardsAndAddressesTheMicrophone() {
        auto platform = std::make_shared<RecordingPlatform>();
        ParloNativeToolsPlatform::setInstance(platform);
        QCOMPARE(&ParloNativeToolsPlatform::instance(), platform.get());

        QTest::ignoreMessage(QtDebugMsg, "Listening for hotkeys: [163, 65]");
        QList<KeyCodeEvent> received;
        auto subscription = ParloNativeTools::hotkeys().listen({163, 65}).listen(
            [&](const KeyCodeEvent& event) { received.append(event); });
        QCOMPARE(platform->listenedCodes, (QList<int>{163, 65}));
        platform->keys.add({65, KeyCodeEventType::down});
        QTRY_COMPARE(received.size(), 1);

        tamber::testing::waitFor(ParloNativeTools::hotkeys().clearAll());
        QCOMPARE(platform->clears, 1);

        const QByteArray led("\x02\x00\x80", 3);
        QVERIFY(tamber::testing::waitFor(ParloNativeTools::usbHid().sendData(led)));
        QCOMPARE(platform->sent, (QList<int>{2321, 3100, 4}));
        QCOMPARE(platform->sentData, led);
    }
};

QTEST_GUILESS_MAIN(NativeToolsClientTest)
#include "native_tools_client_test.moc"
