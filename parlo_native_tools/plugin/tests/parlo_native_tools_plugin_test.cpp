/*
 * Drives the plug-in through a Qt PluginHost: method calls are encoded with the standard codec,
 * sent on named channels, and the reply envelopes decoded. Most tests load a fake build from
 * FAKE_PLUGIN_PATH. Its exported FakeServicesTakeLog returns a text log of the service calls the
 * plug-in made, and FakeServicesKey injects key events. One test loads the real library from
 * PLUGIN_DIR instead. init loads a fresh host and drains the log for each test, and cleanup
 * destroys the host. Some tests destroy the host themselves to check the teardown order that shows
 * up in the log.
 */
#include "platform_channels/host/plugin_host.h"
#include "platform_channels/standard_codec.h"

#include <QLibrary>
#include <QtTest>

#include <iostream>
#include <sstream>

using namespace platform_channels;

// Lets EncodableValue serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(platform_channels::EncodableValue)

namespace {

// Builds a map with string keys; a repeated key overwrites the earlier value.
EncodableValue map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
    EncodableMap out;
    for (const auto& [key, value] : entries) {
        out[EncodableValue(key)] = value;
    }
    return EncodableValue(std::move(out));
}

// Sends one encoded call through the host and waits for the plug-in's answer.
MethodResponse rawCall(PluginHost& host, const QString& channel, const std::string& method,
                       const EncodableValue& args = EncodableValue()) {
    // With no args given, the call carries a null EncodableValue.
    const auto bytes = EncodeMethodCall(MethodCall(method, args));
    std::optional<QByteArray> answer;
    host.send(channel, QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
              [&](const QByteArray& reply) { answer = reply; });
    // qWaitFor keeps processing events for up to 5000 ms. qFatal aborts the whole run, not just
    // this test.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) {
        qFatal("No answer on %s", qPrintable(channel));
    }
    // An empty optional means the reply bytes were not a valid envelope.
    auto decoded = DecodeEnvelope(reinterpret_cast<const uint8_t*>(answer->constData()),
                                  static_cast<size_t>(answer->size()));
    if (!decoded) {
        qFatal("Malformed answer on %s", qPrintable(channel));
    }
    return *decoded;
}

// Captures what the channel layer writes to stderr.
class StderrCapture {
public:
    // buffer_ is declared before old_, so it is constructed first and its rdbuf exists when cerr
    // is redirected. The destructor puts the original buffer back.
    StderrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~StderrCapture() { std::cerr.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// The method channels only; the event channels (keyboard_listener_event, usb_hid_event,
// usb_hid_report, usb_hid_connection) are tested separately.
const char* kChannels[] = {"parlo_native_tools", "parlo_native_tools/autopaste",
                           "parlo_native_tools/keyboard_listener_method",
                           "parlo_native_tools/usb_hid_method"};

}  // namespace

class NativeToolsPluginTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PluginHost> host_;
    // The library is loaded into the test process in init so its exported test functions can be
    // resolved. The host then loads the same file by name.
    QLibrary fake_{QStringLiteral(FAKE_PLUGIN_PATH)};

    QString takeLog() {
        auto take = reinterpret_cast<const char* (*)()>(fake_.resolve("FakeServicesTakeLog"));
        return QString::fromUtf8(take());
    }
    // Every error must carry code BAD_ARGS. detailsFalse is true for the method-channel checks,
    // whose details are false; the event-channel checks pass false, and their details must be
    // null.
    void expectError(const MethodResponse& r, const char* message, bool detailsFalse) {
        QCOMPARE(int(r.kind), int(MethodResponse::Kind::error));
        QCOMPARE(r.code, std::string("BAD_ARGS"));
        QCOMPARE(r.message, std::optional<std::string>(message));
        QCOMPARE(r.details, detailsFalse ? EncodableValue(false) : EncodableValue());
    }

private Q_SLOTS:
    void init() {
        QVERIFY2(fake_.load(), qPrintable(fake_.errorString()));
        host_ = std::make_unique<PluginHost>();
        QString error;
        QVERIFY2(host_->loadPlugin(fake_.fileName(),
                                   "ParloNativeToolsPluginCApiRegisterWithRegistrar", &error),
                 qPrintable(error));
        // Drains whatever loading logged, so each test compares only the calls it caused.
        takeLog();
    }
    void cleanup() { host_.reset(); }

    // Uses its own host on the real library, not the fake. The checks cover platform version,
    // autopaste argument errors, an empty text and an unknown method.
    void realLibraryAnswersItsChannels() {
        PluginHost host;
        QString error;
        QVERIFY2(host.loadPlugin(QStringLiteral(PLUGIN_DIR "/parlo_native_tools_plugin"),
                                 "ParloNativeToolsPluginCApiRegisterWithRegistrar", &error),
                 qPrintable(error));
        // The integer argument 5 must not change the answer.
        auto r = rawCall(host, "parlo_native_tools", "getPlatformVersion", EncodableValue(5));
        QCOMPARE(int(r.kind), int(MethodResponse::Kind::success));
        // rfind with position 0 is a prefix test: the version must start with "Linux ".
        QVERIFY(r.result.Get<std::string>()->rfind("Linux ", 0) == 0);
        expectError(rawCall(host, "parlo_native_tools/autopaste", "autoPasteText"),
                    "Missing arguments", true);
        expectError(rawCall(host, "parlo_native_tools/autopaste", "autoPasteText",
                            map({{"text", EncodableValue(int32_t{5})}})),
                    "Missing text", true);
        // Only checks that the result is a bool; its value is not compared.
        QCOMPARE(int(rawCall(host, "parlo_native_tools/autopaste", "autoPasteText",
                             map({{"text", EncodableValue("")}}))
                         .result.Get<bool>() != nullptr),
                 1);
        QCOMPARE(int(rawCall(host, "parlo_native_tools", "nope").kind),
                 int(MethodResponse::Kind::notImplemented));
    }

    // Only a boolean true selects the paste routine. Absent, false, the integer 1 and the string
    // "true" all fall back to typing. The 3 in the log is the length of "a\nb".
    void autoPasteChoosesTheRoutine_data() {
        QTest::addColumn<EncodableValue>("viaClipboard");
        QTest::addColumn<QString>("log");
        QTest::newRow("absent") << EncodableValue() << "type 3\n";
        QTest::newRow("true") << EncodableValue(true) << "paste 3\n";
        QTest::newRow("false") << EncodableValue(false) << "type 3\n";
        QTest::newRow("number 1") << EncodableValue(int32_t{1}) << "type 3\n";
        QTest::newRow("text") << EncodableValue("true") << "type 3\n";
    }
    void autoPasteChoosesTheRoutine() {
        QFETCH(EncodableValue, viaClipboard);
        QFETCH(QString, log);
        EncodableMap args{{EncodableValue("text"), EncodableValue("a\nb")}};
        // A null column value means via_clipboard is left out of the map entirely.
        if (!viaClipboard.IsNull()) {
            args[EncodableValue("via_clipboard")] = viaClipboard;
        }
        const auto r =
            rawCall(*host_, "parlo_native_tools/autopaste", "autoPasteText", EncodableValue(args));
        QCOMPARE(r.result, EncodableValue(true));
        QCOMPARE(takeLog(), log);
    }

    // Rows run from null args through a missing productId and a text productId. A 64-bit vendorId
    // (1 << 40) is rejected just like text. A list in place of a map counts as missing args.
    // Missing data, text data and a boolean vendorId follow.
    void hidArgumentErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<EncodableValue>("args");
        QTest::addColumn<QString>("message");
        const EncodableValue vid(int32_t{2321});
        QTest::newRow("connected null")
            << "isDeviceConnected" << EncodableValue() << "Missing args";
        QTest::newRow("connected no product")
            << "isDeviceConnected" << map({{"vendorId", vid}}) << "Missing vendorId/productId";
        QTest::newRow("connected text product")
            << "isDeviceConnected" << map({{"vendorId", vid}, {"productId", EncodableValue("x")}})
            << "vendorId/productId must be integers";
        QTest::newRow("connected 64-bit")
            << "isDeviceConnected"
            << map({{"vendorId", EncodableValue(int64_t{1} << 40)}, {"productId", vid}})
            << "vendorId/productId must be integers";
        QTest::newRow("send list args")
            << "sendData" << EncodableValue(EncodableList{}) << "Missing args";
        QTest::newRow("send no data") << "sendData" << map({{"vendorId", vid}, {"productId", vid}})
                                      << "Missing vendorId/productId/data";
        QTest::newRow("send text data")
            << "sendData"
            << map({{"vendorId", vid}, {"productId", vid}, {"data", EncodableValue("x")}})
            << "Invalid argument types";
        QTest::newRow("send bool vendor") << "sendData"
                                          << map({{"vendorId", EncodableValue(true)},
                                                  {"productId", vid},
                                                  {"data", EncodableValue(EncodableList{})}})
                                          << "Invalid argument types";
    }
    void hidArgumentErrors() {
        QFETCH(QString, method);
        QFETCH(EncodableValue, args);
        QFETCH(QString, message);
        expectError(
            rawCall(*host_, "parlo_native_tools/usb_hid_method", method.toStdString(), args),
            message.toUtf8().constData(), true);
        // An empty log proves validation rejects the call before any service runs.
        QCOMPARE(takeLog(), QString());
    }

    void sendDataTakesBytesOrIntegerLists() {
        const EncodableValue vid(int32_t{2321});
        const EncodableValue pid(int32_t{3100});
        auto r = rawCall(*host_, "parlo_native_tools/usb_hid_method", "sendData",
                         map({{"vendorId", vid},
                              {"productId", pid},
                              {"interfaceNumber", EncodableValue(int32_t{4})},
                              {"data", EncodableValue(std::vector<uint8_t>{0, 1, 255})}}));
        QCOMPARE(r.result, EncodableValue(true));
        // The list form drops the text item. 257 becomes 1 and -1 becomes 255 (their low bytes),
        // so the bytes sent, 0 1 255, match the first call.
        r = rawCall(
            *host_, "parlo_native_tools/usb_hid_method", "sendData",
            map({{"vendorId", vid},
                 {"productId", pid},
                 {"data", EncodableValue(EncodableList{
                              EncodableValue(int32_t{0}), EncodableValue("skip"),
                              EncodableValue(int32_t{257}), EncodableValue(int32_t{-1})})}}));
        QCOMPARE(r.result, EncodableValue(true));
        // Both sends log the same line. The interfaceNumber 4 passed in the first call does not
        // show up in the log.
        QCOMPARE(takeLog(), QStringLiteral("send 2321:3100 0 1 255\nsend 2321:3100 0 1 255\n"));
    }

    void listDevicesAndIsDeviceConnected() {
        auto r = rawCall(*host_, "parlo_native_tools/usb_hid_method", "listDevices");
        const auto device = map({{"vendorId", EncodableValue(int32_t{2321})},
                                 {"productId", EncodableValue(int32_t{3100})}});
        // The fake lists the same device twice, and the duplicate is passed through as is.
        QCOMPARE(r.result, EncodableValue(EncodableList{device, device}));
        r = rawCall(*host_, "parlo_native_tools/usb_hid_method", "isDeviceConnected",
                    map({{"vendorId", EncodableValue(int32_t{2321})},
                         {"productId", EncodableValue(int32_t{3100})}}));
        QCOMPARE(r.result, EncodableValue(true));
    }

    void unknownMethodsAreNotImplementedOnEveryMethodChannel() {
        for (const char* channel : kChannels) {
            QCOMPARE(int(rawCall(*host_, channel, "unknown").kind),
                     int(MethodResponse::Kind::notImplemented));
        }
        // clearHotkeyListeners succeeds with a null result even when nothing was registered.
        const auto r =
            rawCall(*host_, "parlo_native_tools/keyboard_listener_method", "clearHotkeyListeners");
        QCOMPARE(int(r.kind), int(MethodResponse::Kind::success));
        QVERIFY(r.result.IsNull());
    }

    void keyboardListenRegistersIntegerCodesAndSendsEvents() {
        const QString channel = "parlo_native_tools/keyboard_listener_event";
        // listen is called on the event channel itself, where argument errors carry null details.
        expectError(rawCall(*host_, channel, "listen", EncodableValue()), "Missing args", false);
        expectError(rawCall(*host_, channel, "listen", map({})), "Missing keyCodes", false);
        QList<EncodableValue> events;
        host_->setMessageHandler(channel, [&](const QByteArray& m) {
            events << DecodeEnvelope(reinterpret_cast<const uint8_t*>(m.constData()), m.size())
                          ->result;
        });
        // Of 65, "x", 1 << 40 and 66, only the two 32-bit integers get registered. The others are
        // dropped without failing the call.
        const auto r =
            rawCall(*host_, channel, "listen",
                    map({{"keyCodes",
                          EncodableValue(EncodableList{
                              EncodableValue(int32_t{65}), EncodableValue("x"),
                              EncodableValue(int64_t{1} << 40), EncodableValue(int32_t{66})})}}));
        QCOMPARE(int(r.kind), int(MethodResponse::Kind::success));
        QCOMPARE(takeLog(), QStringLiteral("register 65\nregister 66\n"));
        auto key = reinterpret_cast<void (*)(int32_t, bool)>(fake_.resolve("FakeServicesKey"));
        key(65, true);
        // 67 was never registered, so it must not produce an event. QTRY_COMPARE then waits for
        // the two events for 65.
        key(67, true);
        key(65, false);
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events[0], map({{"keyCode", EncodableValue(int32_t{65})},
                                 {"status", EncodableValue("down")}}));
        QCOMPARE(events[1],
                 map({{"keyCode", EncodableValue(int32_t{65})}, {"status", EncodableValue("up")}}));
        QCOMPARE(int(rawCall(*host_, channel, "cancel").kind), int(MethodResponse::Kind::success));
        // Cancelling the keyboard stream logs a single clear.
        QCOMPARE(takeLog(), QStringLiteral("clear\n"));
    }

    // The channel stops listening after any cancel, so its listener stops too: nothing could
    // stop it later.
    void reportCancelWithoutArgumentsFailsButStopsListening() {
        const QString channel = "parlo_native_tools/usb_hid_report";
        const auto device = map({{"vendorId", EncodableValue(int32_t{2321})},
                                 {"productId", EncodableValue(int32_t{3100})}});
        QCOMPARE(int(rawCall(*host_, channel, "listen", device).kind),
                 int(MethodResponse::Kind::success));
        // Fails for the missing arguments, yet the log below shows the report stream was stopped
        // anyway.
        expectError(rawCall(*host_, channel, "cancel"), "Missing args", false);
        // With the stream already stopped, a proper cancel finds nothing to stop and fails with
        // code "error".
        const auto again = rawCall(*host_, channel, "cancel", device);
        QCOMPARE(again.code, std::string("error"));
        QCOMPARE(again.message, std::optional<std::string>("No active stream to cancel"));
        QCOMPARE(takeLog(), QStringLiteral("start report 2321:3100\nstop report 2321:3100\n"));
        host_.reset();
        // Destroying the host logs only clear, with no second stop for the report stream.
        QCOMPARE(takeLog(), QStringLiteral("clear\n"));
    }

    void secondHidListenReplacesTheFirstDevice_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("kind");
        QTest::newRow("input") << QStringLiteral("parlo_native_tools/usb_hid_event") << "input";
        QTest::newRow("report") << QStringLiteral("parlo_native_tools/usb_hid_report") << "report";
    }

    void secondHidListenReplacesTheFirstDevice() {
        QFETCH(QString, channel);
        QFETCH(QString, kind);
        rawCall(*host_, channel, "listen",
                map({{"vendorId", EncodableValue(int32_t{1})},
                     {"productId", EncodableValue(int32_t{2})}}));
        // The second listen first cancels the existing stream internally without arguments. That
        // cancel prints the "Missing args" error to stderr, yet the old stream is still stopped
        // and the new one started.
        StderrCapture err;
        rawCall(*host_, channel, "listen",
                map({{"vendorId", EncodableValue(int32_t{0x10003})},
                     {"productId", EncodableValue(int32_t{4})}}));
        QCOMPARE(err.text(),
                 std::string("Failed to cancel existing stream: BAD_ARGS, Missing args, null\n"));
        QCOMPARE(takeLog(), QStringLiteral("start %1 1:2\nstop %1 1:2\nstart %1 3:4\n").arg(kind));
        QCOMPARE(int(rawCall(*host_, channel, "cancel",
                             map({{"vendorId", EncodableValue(int32_t{3})},
                                  {"productId", EncodableValue(int32_t{4})}}))
                         .kind),
                 int(MethodResponse::Kind::success));
        QCOMPARE(takeLog(), QStringLiteral("stop %1 3:4\n").arg(kind));
    }

    void connectionListenSendsTheListBeforeItsAnswer() {
        const QString channel = "parlo_native_tools/usb_hid_connection";
        QStringList order;
        // The event handler is set before sending, so both the event and the reply land in the
        // order list.
        host_->setMessageHandler(channel, [&](const QByteArray&) { order << "event"; });
        const auto bytes = EncodeMethodCall(MethodCall("listen"));
        host_->send(channel, QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    [&](const QByteArray&) { order << "answer"; });
        // listen on the connection channel must deliver the device-list event before its own
        // answer.
        QTRY_COMPARE(order, QStringList({"event", "answer"}));
    }

    void destructionStopsListenersBeforeReleasingSinks() {
        const auto device = map(
            {{"vendorId", EncodableValue(int32_t{5})}, {"productId", EncodableValue(int32_t{6})}});
        rawCall(*host_, "parlo_native_tools/usb_hid_connection", "listen");
        rawCall(*host_, "parlo_native_tools/usb_hid_report", "listen", device);
        rawCall(*host_, "parlo_native_tools/usb_hid_event", "listen", device);
        rawCall(*host_, "parlo_native_tools/keyboard_listener_event", "listen",
                map({{"keyCodes", EncodableValue(EncodableList{EncodableValue(int32_t{17})})}}));
        takeLog();
        // Teardown must stop the connection watch, then the report stream, then the input stream,
        // then the keyboard, with all of these logged before the host is gone.
        host_.reset();
        QCOMPARE(takeLog(), QStringLiteral("unwatch\nstop report 5:6\nstop input 5:6\nclear\n"));
    }
};

// Runs the test object without a GUI application. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(NativeToolsPluginTest)
#include "parlo_native_tools_plugin_test.moc"
