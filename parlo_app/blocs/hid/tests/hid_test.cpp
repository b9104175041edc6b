#include "parlo_app/blocs/dictation/tests/dictation_test_support.h"
#include "parlo_app/blocs/hid/hid_bloc.h"

#include <QStandardPaths>
#include <QTest>

using namespace parlo;
using namespace parlo::testing;
using parlo_native_tools::UsbHidDeviceInfo;
using parlo_native_tools::UsbHidKeyEvent;
using parlo_native_tools::UsbHidReportEvent;

Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QSet<parlo::SpeechMikeButton>)
Q_DECLARE_METATYPE(parlo::NavigationState)

namespace {

UsbHidDeviceInfo device(int vendorId, int productId, const QString& product) {
    UsbHidDeviceInfo info;
    info.vendorId = vendorId;
    info.productId = productId;
    info.product = product;
    return info;
}
UsbHidKeyEvent element(int usagePage, int usage, int value) {
    UsbHidKeyEvent event;
    event.usagePage = usagePage;
    event.usage = usage;
    event.value = value;
    return event;
}

const UsbHidDeviceInfo kSpeechMike = device(2321, 3100, QStringLiteral("SpeechMike III"));
const UsbHidDeviceInfo kKeyboard = device(1133, 49948, QStringLiteral("USB Keyboard"));

QList<int> report(std::initializer_list<int> bytes) {
    return QList<int>(bytes);
}
QList<int> buttonReport(int byte7, int byte8) {
    return {0x80, 0, 0, 0, 0, 0, 0, byte7, byte8};
}

// The plug-in's USB HID channels as the app sees them: requests in order, device lists and
// reports sent to whoever listens.
class ChannelHid final : public parlo_native_tools::UsbHidDevices {
public:
    QStringList requests;
    QList<QByteArray> sent;
    std::optional<QList<UsbHidDeviceInfo>> initialDevices = QList<UsbHidDeviceInfo>();

    QCoro::Task<QList<UsbHidDeviceInfo>> listDevices() override {
        requests.append(QStringLiteral("listDevices"));
        if (!initialDevices) {
            throw std::runtime_error("MissingPluginException");
        }
        QList<UsbHidDeviceInfo> devices = *initialDevices;  // a copy: co_return would move
        co_return devices;
    }
    tamber::Stream<QList<UsbHidDeviceInfo>> watchDevices() override { return watch_.stream(); }
    tamber::Stream<UsbHidKeyEvent> listen(int vendorId, int productId) override {
        return controllerFor(elements_, QStringLiteral("elements"), vendorId, productId).stream();
    }
    tamber::Stream<UsbHidReportEvent> listenReports(int vendorId, int productId) override {
        return controllerFor(reports_, QStringLiteral("reports"), vendorId, productId).stream();
    }
    QCoro::Task<bool> sendData(QByteArray data) override {
        sent.append(data);
        co_return true;
    }

    void plug(const QList<UsbHidDeviceInfo>& devices) { watch_.add(devices); }
    void sendReport(const UsbHidDeviceInfo& device, QList<int> data) {
        reports_.at(device.deviceKey())->add(UsbHidReportEvent{std::move(data)});
    }
    void sendElement(const UsbHidDeviceInfo& device, UsbHidKeyEvent event) {
        elements_.at(device.deviceKey())->add(event);
    }

private:
    template <typename T>
    tamber::StreamController<T>& controllerFor(
        std::map<QString, std::unique_ptr<tamber::StreamController<T>>>& map, QString kind,
        int vendorId, int productId) {
        const QString key = QString::number(vendorId) + u':' + QString::number(productId);
        auto& slot = map[key];
        if (!slot) {
            slot = std::make_unique<tamber::StreamController<T>>(
                [this, kind, key] {
                    requests.append(QStringLiteral("listen ") + kind + u' ' + key);
                },
                [this, kind, key] {
                    requests.append(QStringLiteral("cancel ") + kind + u' ' + key);
                });
        }
        return *slot;
    }

    tamber::StreamController<QList<UsbHidDeviceInfo>> watch_;
    std::map<QString, std::unique_ptr<tamber::StreamController<UsbHidReportEvent>>> reports_;
    std::map<QString, std::unique_ptr<tamber::StreamController<UsbHidKeyEvent>>> elements_;
};

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int v : values) {
        result.append(char(v));
    }
    return result;
}

}  // namespace

class HidTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_hid_test"));
    }

    void supportedDevices() {
        QVERIFY(SupportedHidDevices::isSupported(2321, 3100));
        QVERIFY(!SupportedHidDevices::isSupported(2321, 3101));
        QVERIFY(!SupportedHidDevices::getDevice(1133, 49948).has_value());
        const SupportedHidDevice device = *SupportedHidDevices::getDevice(2321, 3100);
        QCOMPARE(device.vendorIdHex(), QStringLiteral("0x911"));
        QCOMPARE(device.productIdHex(), QStringLiteral("0xC1C"));
        QCOMPARE(device.toString(), QStringLiteral("Philips SpeechMike III (0x911:0xC1C)"));
        QCOMPARE(device.description,
                 QStringLiteral("Professional dictation microphone with buttons"));
        QCOMPARE(
            HidDeviceConnectionStatus({kSpeechMike, false}).toString(),
            QStringLiteral("HidDeviceConnectionStatus(device: 2321:3100, isConnected: false)"));
    }

    void decodesReports_data() {
        using B = SpeechMikeButton;
        QTest::addColumn<QList<int>>("data");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QSet<SpeechMikeButton>>("buttons");
        QTest::newRow("record") << buttonReport(0, 0x01) << true << QSet<B>{B::record};
        QTest::newRow("record and stop")
            << buttonReport(0, 0x03) << true << QSet<B>{B::record, B::stop};
        QTest::newRow("byte 8 all") << buttonReport(0, 0xFF) << true
                                    << QSet<B>{B::record, B::stop,    B::play,   B::forward,
                                               B::rewind, B::eolPrio, B::insOvr, B::instr};
        QTest::newRow("byte 7 all, bit 6 unused")
            << buttonReport(0xFF, 0) << true
            << QSet<B>{B::scanEnd, B::f1, B::f2, B::f3, B::f4, B::command, B::scanSuccess};
        QTest::newRow("nothing held") << buttonReport(0, 0) << true << QSet<B>{};
        QTest::newRow("8 bytes too short")
            << report({0x80, 0, 0, 0, 0, 0, 0, 0}) << false << QSet<B>{};
        QTest::newRow("shifted 9 bytes too short")
            << report({0, 0x80, 0, 0, 0, 0, 0, 0, 1}) << false << QSet<B>{};
        QTest::newRow("shifted record only")
            << report({0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x01}) << true << QSet<B>{B::record};
        QTest::newRow("shifted nothing")
            << report({0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x02}) << true << QSet<B>{};
        QTest::newRow("other command")
            << report({0x8b, 0, 0, 0, 0, 0, 0, 0, 1}) << false << QSet<B>{};
        QTest::newRow("empty") << QList<int>() << false << QSet<B>{};
    }
    void decodesReports() {
        QFETCH(QList<int>, data);
        QFETCH(bool, valid);
        QFETCH(QSet<SpeechMikeButton>, buttons);
        const auto decoder =
            HidDeviceDecoderFactory::create(*SupportedHidDevices::getDevice(2321, 3100));
        QCOMPARE(decoder->isValidReport(data), valid);
        QCOMPARE(decoder->decodeButtons(data), buttons);
    }

    // Led codes of the SpeechMike's SET_LED output report.
    void ledReports() {
        QCOMPARE(SpeechMikeDecoder::ledReport(LedMode::off), bytes({2, 0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(SpeechMikeDecoder::ledReport(LedMode::blinkFast),
                 bytes({2, 0, 0, 0, 0, 0, 2 * 16, 0, 0}));
        ChannelHid hid;
        QVERIFY(
            tamber::testing::waitFor(SpeechMikeDecoder::sendLedCommand(hid, LedMode::blinkFast)));
        QCOMPARE(hid.sent, QList<QByteArray>{SpeechMikeDecoder::ledReport(LedMode::blinkFast)});
    }

    void recordButtonDrivesDictation_data() {
        QTest::addColumn<NavigationState>("page");
        QTest::addColumn<bool>("dictates");
        QTest::newRow("home") << NavigationState::home << true;
        QTest::newRow("history") << NavigationState::history << true;
        QTest::newRow("settings") << NavigationState::settings << false;
        QTest::newRow("feedback") << NavigationState::feedback << false;
    }
    void recordButtonDrivesDictation() {
        QFETCH(NavigationState, page);
        QFETCH(bool, dictates);
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        navigation.changeState(page);
        ChannelHid hid;
        hid.initialDevices = QList<UsbHidDeviceInfo>{kSpeechMike};
        HidBloc bloc(*rig.bloc, navigation, hid);
        QTRY_VERIFY(bloc.isListeningTo(kSpeechMike.deviceKey()));
        QTRY_VERIFY(hid.requests.contains(QStringLiteral("listen reports 2321:3100")));

        hid.sendReport(kSpeechMike, buttonReport(0, 0x01));
        QTRY_COMPARE(bloc.pressedButtons().value(),
                     QSet<SpeechMikeButton>{SpeechMikeButton::record});
        if (!dictates) {
            hid.sendReport(kSpeechMike, buttonReport(0, 0x00));
            QTRY_VERIFY(bloc.pressedButtons().value().isEmpty());
            QTest::qWait(20);
            QVERIFY(hid.sent.isEmpty());
            QCOMPARE(rig.mic->starts, 0);
            return;
        }
        QTRY_VERIFY(rig.recording());
        QCOMPARE(hid.sent, QList<QByteArray>{SpeechMikeDecoder::ledReport(LedMode::blinkFast)});
        // A second report with record still held changes nothing.
        hid.sendReport(kSpeechMike, buttonReport(0, 0x03));
        rig.mic->clock.advance(300ms);
        hid.sendReport(kSpeechMike, buttonReport(0, 0x00));
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        QTRY_COMPARE(rig.status(), Status::finished);
        QCOMPARE(hid.sent, (QList<QByteArray>{SpeechMikeDecoder::ledReport(LedMode::blinkFast),
                                              SpeechMikeDecoder::ledReport(LedMode::off)}));
        QCOMPARE(rig.mic->starts, 1);
    }

    // A tap leaves the recording running with the LED already off; the next press and
    // release of the record button ends it.
    void tapTogglesWithLedFollowingTheButton() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelHid hid;
        hid.initialDevices = QList<UsbHidDeviceInfo>{kSpeechMike};
        HidBloc bloc(*rig.bloc, navigation, hid);
        QTRY_VERIFY(hid.requests.contains(QStringLiteral("listen reports 2321:3100")));
        hid.sendReport(kSpeechMike, buttonReport(0, 0x01));
        QTRY_VERIFY(rig.recording());
        rig.mic->clock.advance(80ms);
        hid.sendReport(kSpeechMike, buttonReport(0, 0x00));
        QTRY_COMPARE(hid.sent.size(), 2);
        QVERIFY(rig.recording());
        hid.sendReport(kSpeechMike, buttonReport(0, 0x01));
        QTRY_COMPARE(hid.sent.size(), 3);
        rig.mic->clock.advance(400ms);
        hid.sendReport(kSpeechMike, buttonReport(0, 0x00));
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        QTRY_COMPARE(rig.status(), Status::finished);
        QCOMPARE(rig.mic->starts, 1);
    }

    void invalidReportsLeaveButtonsAlone() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelHid hid;
        hid.initialDevices = QList<UsbHidDeviceInfo>{kSpeechMike};
        HidBloc bloc(*rig.bloc, navigation, hid);
        QTRY_VERIFY(hid.requests.contains(QStringLiteral("listen reports 2321:3100")));
        hid.sendReport(kSpeechMike, buttonReport(0, 0x02));
        QTRY_COMPARE(bloc.pressedButtons().value(), QSet<SpeechMikeButton>{SpeechMikeButton::stop});
        hid.sendReport(kSpeechMike, report({0x80, 0, 0, 0}));
        hid.sendReport(kSpeechMike, report({0, 0x80, 0, 0, 0, 0, 0, 0, 1}));
        hid.sendReport(kSpeechMike, buttonReport(0x02, 0));
        QTRY_COMPARE(bloc.pressedButtons().value(), QSet<SpeechMikeButton>{SpeechMikeButton::f1});
        QVERIFY(hid.sent.isEmpty());
    }

    void unplugAndReplug() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelHid hid;
        hid.initialDevices = QList<UsbHidDeviceInfo>{kSpeechMike};
        HidBloc bloc(*rig.bloc, navigation, hid);
        QTRY_COMPARE(hid.requests, (QStringList{QStringLiteral("listDevices"),
                                                QStringLiteral("listen reports 2321:3100")}));
        hid.plug({});
        QTRY_COMPARE(bloc.connectionStatus().value(),
                     std::optional(HidDeviceConnectionStatus{kSpeechMike, false}));
        QVERIFY(bloc.connectedDevices().value().isEmpty());
        QVERIFY(!bloc.isListeningTo(kSpeechMike.deviceKey()));
        QCOMPARE(hid.requests.last(), QStringLiteral("cancel reports 2321:3100"));

        hid.plug({kKeyboard, kSpeechMike});
        QTRY_COMPARE(bloc.devices().value(), (QList<UsbHidDeviceInfo>{kKeyboard, kSpeechMike}));
        QTRY_COMPARE(bloc.connectedDevices().value(),
                     (QMap<QString, bool>{{QStringLiteral("1133:49948"), true},
                                          {QStringLiteral("2321:3100"), true}}));
        QTRY_COMPARE(bloc.connectionStatus().value(),
                     std::optional(HidDeviceConnectionStatus{kSpeechMike, true}));
        QCOMPARE(hid.requests.mid(3), (QStringList{QStringLiteral("listen elements 1133:49948"),
                                                   QStringLiteral("listen reports 2321:3100")}));
        // The replugged microphone works.
        hid.sendReport(kSpeechMike, buttonReport(0, 0x01));
        QTRY_VERIFY(rig.recording());
        // Other devices report their element values.
        hid.sendElement(kKeyboard, element(7, 4, 1));
        QTRY_COMPARE(bloc.lastKeyEvent().value(), std::optional(element(7, 4, 1)));
    }

    void failedInitialListingIsIgnored() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelHid hid;
        hid.initialDevices.reset();
        HidBloc bloc(*rig.bloc, navigation, hid);
        QTRY_VERIFY(hid.requests.contains(QStringLiteral("listDevices")));
        QVERIFY(bloc.devices().value().isEmpty());
        hid.plug({kSpeechMike});
        QTRY_VERIFY(bloc.isListeningTo(kSpeechMike.deviceKey()));
        hid.sendReport(kSpeechMike, buttonReport(0, 0x01));
        QTRY_VERIFY(rig.recording());
    }
};

QTEST_MAIN(HidTest)
#include "hid_test.moc"
