#include "platform_channels/host/app_channels.h"
#include "platform_channels/host/plugin_host.h"
#include "platform_channels/standard_codec.h"
#include "tamber_utils/testing/wait_for.h"

#include <QLibrary>
#include <QThread>
#include <QtTest>

using namespace platform_channels;

class HostTest : public QObject {
    Q_OBJECT

private:
    QString library() const { return QStringLiteral(ECHO_PLUGIN_PATH); }

private Q_SLOTS:
    void callAnswersSuccessErrorAndNotImplemented() {
        PluginHost host;
        QString error;
        QVERIFY2(host.loadPlugin(library(), "EchoPluginRegisterWithRegistrar", &error),
                 qPrintable(error));
        AppMethodChannel channel("echo", &host);

        const EncodableValue args(EncodableMap{{EncodableValue("text"), EncodableValue("ä€😀")}});
        QCOMPARE(tamber::testing::waitFor(channel.invokeMethod("echo", args)), args);

        try {
            tamber::testing::waitFor(channel.invokeMethod("fail"));
            QFAIL("expected an error");
        } catch (const PlatformException& e) {
            QCOMPARE(e.code(), QStringLiteral("BAD_ARGS"));
            QCOMPARE(e.message(), std::optional<QString>(QStringLiteral("Missing text")));
            QCOMPARE(e.details(), EncodableValue(false));
        }
        QVERIFY_THROWS_EXCEPTION(MissingPluginException,
                                 tamber::testing::waitFor(channel.invokeMethod("nope")));
        AppMethodChannel nobody("nobody", &host);
        QVERIFY_THROWS_EXCEPTION(MissingPluginException,
                                 tamber::testing::waitFor(nobody.invokeMethod("echo")));
    }

    void anExceptionInAPlugInIsAnsweredAsAnErrorAndTheHostGoesOn() {
        PluginHost host;
        QVERIFY(host.loadPlugin(library(), "EchoPluginRegisterWithRegistrar"));
        QVERIFY(host.loadPlugin(library(), "ThrowingPluginRegisterWithRegistrar"));
        AppMethodChannel channel("echo", &host);
        try {
            tamber::testing::waitFor(channel.invokeMethod("throw"));
            QFAIL("expected an error");
        } catch (const PlatformException& e) {
            QCOMPARE(e.code(), QStringLiteral("error"));
        }
        QCOMPARE(tamber::testing::waitFor(channel.invokeMethod("echo", EncodableValue(7))),
                 EncodableValue(7));
        // What the failed registration had set up before it threw still answers.
        AppMethodChannel throwing("throwing", &host);
        QCOMPARE(tamber::testing::waitFor(throwing.invokeMethod("ping")), EncodableValue());
    }

    void eventsFromAnyThreadArriveInOrderOnTheMainThread() {
        PluginHost host;
        QVERIFY(host.loadPlugin(library(), "EchoPluginRegisterWithRegistrar"));
        AppEventChannel events("echo/events", &host);
        QList<EncodableValue> received;
        bool wrongThread = false;
        auto subscription = events.receiveBroadcastStream().listen([&](const EncodableValue& v) {
            wrongThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            received << v;
        });
        AppMethodChannel channel("echo", &host);
        tamber::testing::waitFor(channel.invokeMethod("burst", EncodableValue(int32_t{500})));
        QTRY_COMPARE(received.size(), 501);
        QVERIFY(!wrongThread);
        QCOMPARE(received.first(), EncodableValue("first"));
        for (int i = 0; i < 500; ++i) {
            QCOMPARE(received[i + 1], EncodableValue(int32_t{i}));
        }
    }

    void destroyingTheHostDestroysThePlugins() {
        QLibrary lib(library());
        auto destroyed = reinterpret_cast<int (*)()>(lib.resolve("EchoPluginDestroyedCount"));
        QVERIFY(destroyed);
        const int before = destroyed();
        {
            PluginHost host;
            QVERIFY(host.loadPlugin(library(), "EchoPluginRegisterWithRegistrar"));
            QCOMPARE(destroyed(), before);
        }
        QCOMPARE(destroyed(), before + 1);
    }

    void missingLibraryIsReportedByName() {
        PluginHost host;
        const QStringList failures = host.loadPlugins(
            QDir::tempPath() + "/no-such-folder",
            {{"parlo_native_tools_plugin", "ParloNativeToolsPluginCApiRegisterWithRegistrar"},
             {"quillpost_plugin", "QuillpostPluginCApiRegisterWithRegistrar"}});
        QCOMPARE(failures.size(), 2);
        QVERIFY(failures[0].contains("parlo_native_tools_plugin"));
        QVERIFY(failures[1].contains("quillpost_plugin"));
    }
};

QTEST_GUILESS_MAIN(HostTest)
#include "host_test.moc"
