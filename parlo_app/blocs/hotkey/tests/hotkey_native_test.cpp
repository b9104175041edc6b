// The hotkey bloc over the real native tools client and plug-in (loaded by the plug-in host):
// the hotkey is pressed with XTest on the test display and must start and stop a dictation.
#include "parlo_app/blocs/dictation/tests/dictation_test_support.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_app/blocs/hotkey/native_tools_hotkey_listener.h"
#include "parlo_native_tools/client/native_tools_client.h"
#include "platform_channels/host/plugin_host.h"
#include "tamber_utils/testing/wait_for.h"

#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace parlo;
using namespace parlo::testing;
using namespace std::chrono_literals;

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
        QString error;
        QVERIFY2(host_->loadPlugin(QStringLiteral(PLUGIN_DIR "/parlo_native_tools_plugin"),
                                   "ParloNativeToolsPluginCApiRegisterWithRegistrar", &error),
                 qPrintable(error));
        platform_ =
            std::make_shared<parlo_native_tools::ChannelParloNativeToolsPlatform>(host_.get());
        parlo_native_tools::ParloNativeToolsPlatform::setInstance(platform_);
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
        NativeToolsHotkeyListener listener;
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
};

QTEST_MAIN(HotkeyNativeTest)
#include "hotkey_native_test.moc"
