// The app's state holders over the real plug-ins (loaded by the plug-in host) on the test display:
// the global hotkey pressed with XTest, and the auto-paste into another application's widget.
#include "parlo_app/blocs/dictation/tests/dictation_test_support.h"
#include "parlo_app/blocs/dictation/text_insertion.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_native_tools/client/native_tools_client.h"
#include "platform_channels/host/plugin_host.h"
#include "quillpost/client/quillpost.h"
#include "quillpost/plugin/tests/text_target.h"
#include "tamber_utils/testing/wait_for.h"

#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace parlo;
using namespace parlo::testing;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(parlo::AutoPasteType)

class HotkeyNativeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<platform_channels::PluginHost> host_;
    std::shared_ptr<parlo_native_tools::ChannelParloNativeToolsPlatform> platform_;
    Display* display_ = nullptr;

    void press(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_hotkey_native_test"));
        QVERIFY2(!qgetenv("DISPLAY").isEmpty(),
                 "needs an X display (DISPLAY); run inside scripts/with-test-env");
        display_ = XOpenDisplay(nullptr);
        QVERIFY2(display_, "cannot open the X display");
        host_ = std::make_unique<platform_channels::PluginHost>();
        const QStringList failures = host_->loadPlugins(
            QStringLiteral(PLUGIN_DIR),
            {parlo_native_tools::kNativeToolsPlugin, quillpost::kQuillpostPlugin});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        platform_ =
            std::make_shared<parlo_native_tools::ChannelParloNativeToolsPlatform>(host_.get());
        parlo_native_tools::ParloNativeToolsPlatform::setInstance(platform_);
        quillpost::QuillpostPlatform::setInstance(
            std::make_unique<quillpost::MethodChannelQuillpost>(host_.get()));
    }

    void cleanupTestCase() {
        platform_.reset();
        host_.reset();
        if (display_) {
            XCloseDisplay(display_);
        }
    }

    // The default hotkey (right Windows key, listened to as code 163) held on the display
    // starts a dictation; releasing it stops and uploads it.
    void globalHotkeyStartsAndStopsDictation() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        auto& listener = parlo_native_tools::ParloNativeTools::hotkeys();
        HotkeyBloc bloc(*rig.bloc, rig.settings, navigation, listener);
        bloc.start();
        // The plug-in's listen goes live asynchronously: press until a press starts recording.
        const bool started = QTest::qWaitFor(
            [&] {
                press(XK_Control_R, true);
                if (QTest::qWaitFor([&] { return rig.recording(); }, 200)) {
                    return true;
                }
                press(XK_Control_R, false);
                return false;
            },
            10000);
        QVERIFY2(started, "the hotkey never started a dictation");
        QCOMPARE(rig.mic->starts, 1);
        rig.mic->clock.advance(400ms);
        press(XK_Control_R, false);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        QTRY_COMPARE(rig.status(), DictationRecordingStatus::finished);
        QCOMPARE(rig.mic->starts, 1);
        tamber::testing::waitFor(listener.clearAll());
    }

    // The dictation's auto-paste step inserts the transcript into the focused widget of
    // another application in both typing and clipboard modes.
    void autoPasteInsertsIntoFocusedWidget_data() {
        QTest::addColumn<AutoPasteType>("type");
        QTest::newRow("cursor") << AutoPasteType::cursor;
        QTest::newRow("via clipboard") << AutoPasteType::cursorViaClipboard;
    }
    void autoPasteInsertsIntoFocusedWidget() {
        QFETCH(AutoPasteType, type);
        tamber::SharedPreferencesKeyValueStore store(QStringLiteral("parlo_autopaste_test_") +
                                                     QUuid::createUuid().toString(QUuid::Id128));
        AppSettingsBloc settings(store);
        tamber::testing::waitFor(
            settings.updateAppSettings(AppSettings::defaults().copyWith({.autoPasteType = type})));
        tamber::ToastArea toasts;
        quillpost::testing::TextTarget target;
        QVERIFY2(target.start(QStringLiteral(TEXT_TARGET_PATH)),
                 "The X11 text target did not start or take the focus");
        const QString text = QString::fromUtf8("Grüße aus Köln, 5 €");
        textInsertionAutoPaste(settings)(text);
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), text, 10000);
        QVERIFY(toasts.toasts().isEmpty());
    }
};

QTEST_MAIN(HotkeyNativeTest)
#include "hotkey_native_test.moc"
