#include "platform_channels/host/app_channels.h"
#include "quillpost/client/quillpost.h"
#include "tamber_utils/testing/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace quillpost;
using platform_channels::MissingPluginException;

namespace {

// Records what reaches the platform and answers as told.
class RecordingPlatform : public QuillpostPlatform {
public:
    QStringList calls;
    bool throwAtOnce = false;

    QCoro::Task<bool> pasteIntoCursor(const QString& text) override {
        return record("pasteIntoCursor", text);
    }
    QCoro::Task<bool> pasteIntoCursorViaClipboard(const QString& text) override {
        return record("pasteIntoCursorViaClipboard", text);
    }

private:
    QCoro::Task<bool> record(const QString& method, const QString& text) {
        if (throwAtOnce) {
            throw std::runtime_error("no plug-in");
        }
        calls << method + ":" + text;
        return done();
    }
    static QCoro::Task<bool> done() { co_return true; }
};

}  // namespace

class QuillpostClientTest : public QObject {
    Q_OBJECT

private:
    RecordingPlatform* platform_ = nullptr;

private Q_SLOTS:
    void init() {
        auto platform = std::make_unique<RecordingPlatform>();
        platform_ = platform.get();
        QuillpostPlatform::setInstance(std::move(platform));
    }

    void routesByPasteMode_data() {
        QTest::addColumn<PasteMode>("type");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("cursor") << PasteMode::cursor << QStringList{"pasteIntoCursor:Hallo Welt"}
                                << "before";
        QTest::newRow("cursorViaClipboard")
            << PasteMode::cursorViaClipboard
            << QStringList{"pasteIntoCursorViaClipboard:Hallo Welt"} << "before";
        QTest::newRow("clipboard") << PasteMode::clipboard << QStringList{} << "Hallo Welt";
        QTest::newRow("none") << PasteMode::none << QStringList{} << "before";
    }
    void routesByPasteMode() {
        QFETCH(PasteMode, type);
        QFETCH(QStringList, calls);
        QFETCH(QString, clipboard);
        QGuiApplication::clipboard()->setText("before");
        autoPasteText("Hallo Welt", type, nullptr);
        QCOMPARE(platform_->calls, calls);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void emptyTranscriptIsStillPassedOn() {
        autoPasteText(QString(), PasteMode::cursor, nullptr);
        QCOMPARE(platform_->calls, QStringList{"pasteIntoCursor:"});
    }

    void errorAtStartIsReported() {
        platform_->throwAtOnce = true;
        QString reported;
        autoPasteText("x", PasteMode::cursor, [&](const QString& e) { reported = e; });
        QCOMPARE(reported, QStringLiteral("no plug-in"));
    }

    void channelImplementationWithoutHostThrowsAtOnce() {
        MethodChannelQuillpost channel(nullptr);
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, channel.pasteIntoCursor("x"));
    }
};

QTEST_MAIN(QuillpostClientTest)
#include "quillpost_client_test.moc"
