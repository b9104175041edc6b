#include "platform_channels/host/app_channels.h"
#include "platform_channels/host/plugin_host.h"
#include "quillpost/plugin/common/text_insertion.h"
#include "quillpost/plugin/linux/x11_clipboard.h"
#include "quillpost/plugin/tests/text_target.h"
#include "quillpost/plugin/tests/x11_vanishing_requestor.h"
#include "tamber_utils/testing/wait_for.h"

#include <QtTest>

using namespace platform_channels;
using quillpost::testing::TextTarget;
using quillpost::testing::VanishAt;

namespace {

EncodableValue textArgs(const QString& text) {
    return EncodableValue(
        EncodableMap{{EncodableValue("text"), EncodableValue(text.toStdString())}});
}

const QString kMixed = QString::fromUtf8(
    "Grüße aus Köln: Ärger über Öl kostet 5 € – Maß für Maß 😀\nZweite Zeile ÄÖÜ äöü ß");

// Larger than one X request can carry on any server (16 MiB with BIG-REQUESTS).
QByteArray largeText() {
    const QByteArray unit = kMixed.toUtf8();
    QByteArray text;
    text.reserve(20'000'000 + unit.size());
    while (text.size() < 20'000'000) {
        text += unit;
    }
    return text;
}

// The clipboard's text as a separate X client gets it; xclip speaks INCR.
std::optional<QByteArray> clipboardFromXclip() {
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
    if (!xclip.waitForStarted() || !xclip.waitForFinished(60000) ||
        xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) {
        return std::nullopt;
    }
    return xclip.readAllStandardOutput();
}

// Puts a text on the clipboard from xclip, which serves it in chunks (INCR) when it is large.
bool clipboardToXclip(const QByteArray& text) {
    QProcess xclip;
    xclip.start("xclip", {"-i", "-selection", "clipboard", "-t", "UTF8_STRING"});
    if (!xclip.waitForStarted()) {
        return false;
    }
    xclip.write(text);
    xclip.closeWriteChannel();
    // xclip answers requests from a child of its own; the parent exits first.
    return xclip.waitForFinished(60000) && xclip.exitCode() == 0;
}

}  // namespace

class QuillpostPluginTest : public QObject {
    Q_OBJECT

private:
    PluginHost* host_ = nullptr;

    EncodableValue call(const QString& method, const EncodableValue& args) {
        return tamber::testing::waitFor(
            AppMethodChannel("quillpost", host_).invokeMethod(method, args));
    }

private Q_SLOTS:
    void initTestCase() {
        host_ = new PluginHost(this);
        QString error;
        QVERIFY2(host_->loadPlugin(QStringLiteral(PLUGIN_DIR "/quillpost_plugin"),
                                   "QuillpostPluginCApiRegisterWithRegistrar", &error),
                 qPrintable(error));
    }

    void argumentErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<EncodableValue>("args");
        QTest::addColumn<QString>("message");
        for (const char* method : {"pasteIntoCursor", "pasteIntoCursorViaClipboard"}) {
            QTest::addRow("%s null", method) << method << EncodableValue() << "Missing arguments";
            QTest::addRow("%s list", method)
                << method << EncodableValue(EncodableList{}) << "Missing arguments";
            QTest::addRow("%s no text", method)
                << method << EncodableValue(EncodableMap{}) << "Missing text";
            QTest::addRow("%s number", method)
                << method
                << EncodableValue(
                       EncodableMap{{EncodableValue("text"), EncodableValue(int32_t{5})}})
                << "Missing text";
        }
    }
    void argumentErrors() {
        QFETCH(QString, method);
        QFETCH(EncodableValue, args);
        QFETCH(QString, message);
        try {
            call(method, args);
            QFAIL("expected an argument error");
        } catch (const PlatformException& e) {
            QCOMPARE(e.code(), QStringLiteral("BAD_ARGS"));
            QCOMPARE(e.message(), std::optional<QString>(message));
            QCOMPARE(e.details(), EncodableValue(false));
        }
    }

    void unknownMethodIsNotImplemented() {
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, call("autoPasteText", textArgs("x")));
    }

    void utf8ToWide_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("mixed") << kMixed.toUtf8() << kMixed;
        QTest::newRow("invalid byte") << QByteArray(
                                             "a\xff"
                                             "b")
                                      << QString::fromUtf16(u"a\uFFFDb");
        QTest::newRow("truncated sequence")
            << QByteArray("a\xc3") << QString::fromUtf16(u"a\uFFFD");
        QTest::newRow("ends at zero byte") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    }
    void utf8ToWide() {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, expected);
        const auto units = quillpost::Utf8ToWide(utf8.toStdString());
        QCOMPARE(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())), expected);
    }

    void emptyTextInsertsNothingAndSucceeds() {
        QCOMPARE(call("pasteIntoCursor", textArgs("")), EncodableValue(true));
        QCOMPARE(call("pasteIntoCursorViaClipboard", textArgs("")), EncodableValue(true));
    }

    void typesIntoAFocusedTextWidget() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "No X display: run inside scripts/with-test-env (Xvfb)");
        TextTarget target;
        QVERIFY2(target.start(QStringLiteral(TEXT_TARGET_PATH)),
                 "The X11 text target did not start or take the focus");
        QCOMPARE(call("pasteIntoCursor", textArgs(kMixed)), EncodableValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), kMixed, 10000);
    }

    void pastesAndPutsThePreviousClipboardTextBack() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "No X display: run inside scripts/with-test-env (Xvfb)");
        TextTarget target;
        QVERIFY2(target.start(QStringLiteral(TEXT_TARGET_PATH)),
                 "The X11 text target did not start or take the focus");
        target.setClipboard("Hallo");
        QCOMPARE(target.clipboard(), std::optional<QString>("Hallo"));
        QCOMPARE(call("pasteIntoCursorViaClipboard", textArgs(kMixed)), EncodableValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), kMixed, 10000);
        QTRY_COMPARE(target.clipboard(), std::optional<QString>("Hallo"));

        // With no text on the clipboard the pasted text stays there.
        target.command("clear");
        target.command("clearclip");
        QCOMPARE(target.clipboard(), std::nullopt);
        QCOMPARE(call("pasteIntoCursorViaClipboard", textArgs("Welt")), EncodableValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("Welt"), 10000);
        QCOMPARE(target.clipboard(), std::optional<QString>("Welt"));
    }

    // A large text that another program owns comes in chunks; the paste must put it back whole.
    // No text widget takes this paste: one that fetched it late would get the restored 20 MB.
    void pastePutsBackALargeClipboardOfAnotherProgram() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "No X display: run inside scripts/with-test-env (Xvfb)");
        const QByteArray large = largeText();
        QVERIFY2(clipboardToXclip(large), "xclip did not take the clipboard");
        // xclip's serving child takes the selection after its parent has gone.
        QTRY_VERIFY_WITH_TIMEOUT(clipboardFromXclip() == large, 30000);
        QCOMPARE(call("pasteIntoCursorViaClipboard", textArgs("Welt")), EncodableValue(true));
        const auto restored = clipboardFromXclip();
        QVERIFY2(restored, "xclip could not read the clipboard back");
        QCOMPARE(restored->size(), large.size());
        QVERIFY(*restored == large);
    }

    // This process runs without Qt's xcb platform, so nothing but the owner itself keeps an X
    // error on its connection from ending the process.
    void clipboardOwnerKeepsServingWhenARequestorVanishes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("when");
        const QByteArray large = largeText();
        QTest::newRow("before the answer") << kMixed.toUtf8() << int(VanishAt::beforeAnswer);
        QTest::newRow("large text, before the answer") << large << int(VanishAt::beforeAnswer);
        QTest::newRow("large text, during the transfer") << large << int(VanishAt::duringTransfer);
    }
    void clipboardOwnerKeepsServingWhenARequestorVanishes() {
        QFETCH(QByteArray, text);
        QFETCH(int, when);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "No X display: run inside scripts/with-test-env (Xvfb)");
        QVERIFY(quillpost::X11ClipboardOwner::Instance().SetText(text.toStdString()));
        QVERIFY(quillpost::testing::RequestClipboardAndVanish(static_cast<VanishAt>(when)));
        const auto fetched = clipboardFromXclip();
        QVERIFY2(fetched, "xclip did not run or failed: it is the clipboard client of this test");
        QCOMPARE(fetched->size(), text.size());
        QVERIFY(*fetched == text);
    }
};

QTEST_GUILESS_MAIN(QuillpostPluginTest)
#include "quillpost_plugin_test.moc"
