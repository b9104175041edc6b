#include "parlo_app/widgets/desktop_container.h"
#include "parlo_app/widgets/desktop_header.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/linux/qt_window_platform.h"
#include "parlo_app/widgets/settings_translucent_container.h"
#include "parlo_app/widgets/window_metrics.h"
#include "tamber_components/theme.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace parlo;

Q_DECLARE_METATYPE(tamber::Brightness)

namespace {

// Records the window operations the chrome asks for.
class RecordingPlatform : public WindowPlatform {
public:
    QStringList calls;
    void initialize() override { calls << "initialize"; }
    void resize(double w, double h) override {
        calls << QStringLiteral("resize %1x%2").arg(w).arg(h);
    }
    void setWindowFloating(bool f) override { calls << QStringLiteral("floating %1").arg(f); }
    void setBrightness(tamber::Brightness) override { calls << "brightness"; }
    void enableWindowDrag() override { calls << "drag"; }
    void minimize() override { calls << "minimize"; }
    void close() override { calls << "close"; }
};

void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

class WidgetsTest : public QObject {
    Q_OBJECT

    RecordingPlatform* platform_ = nullptr;

private Q_SLOTS:
    void initTestCase() { tamber::initializeComponents(); }

    void init() {
        auto platform = std::make_unique<RecordingPlatform>();
        platform_ = platform.get();
        DesktopWindowUtils::setPlatform(std::move(platform));
    }

    void cleanup() { DesktopWindowUtils::setPlatform(nullptr); }

    void pageSizeToWindowSize_data() {
        QTest::addColumn<unsigned>("windowDpi");
        QTest::addColumn<int>("deviceDpi");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("fellBack");
        QTest::newRow("144 DPI") << 144u << 0 << 589 << 785 << false;
        QTest::newRow("96 DPI") << 96u << 0 << 392 << 523 << false;
        QTest::newRow("110 DPI is one to one") << 110u << 0 << 450 << 600 << false;
        QTest::newRow("window DPI wins") << 144u << 96 << 589 << 785 << false;
        QTest::newRow("device context DPI when the window has none")
            << 0u << 144 << 589 << 785 << false;
        QTest::newRow("no DPI at all") << 0u << 0 << 540 << 720 << true;
    }
    void pageSizeToWindowSize() {
        QFETCH(unsigned, windowDpi);
        QFETCH(int, deviceDpi);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, fellBack);
        const PixelRatio ratio = pixelRatioFromDpi(windowDpi, deviceDpi);
        QCOMPARE(ratio.fellBack, fellBack);
        QCOMPARE(scaledWindowSize(450, 600, ratio.ratio), (WindowSize{width, height}));
    }

    void headerWithoutHomeActionIsInert() {
        DesktopHeader header;
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QWidget* home = header.homeControl();
        QVERIFY(home->toolTip().isEmpty());
        QCOMPARE(home->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(home->focusPolicy(), Qt::NoFocus);
        QVERIFY(!header.settingsControl());
        QCOMPARE(header.findChild<QLabel*>(QStringLiteral("appName"))->text(),
                 QStringLiteral("Parlo"));
    }

    void headerHomeAndSettingsActions() {
        int home = 0;
        int settings = 0;
        DesktopHeader header({.settings = true, .home = true});
        connect(&header, &DesktopHeader::settingsRequested, [&] { ++settings; });
        connect(&header, &DesktopHeader::homeRequested, [&] { ++home; });
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QCOMPARE(header.homeControl()->toolTip(), QStringLiteral("Zur Startseite"));
        QCOMPARE(header.homeControl()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(header.settingsControl()->toolTip(), QStringLiteral("Einstellungen"));
        QTest::mouseClick(header.homeControl(), Qt::LeftButton);
        QTest::mouseClick(header.settingsControl(), Qt::LeftButton);
        QCOMPARE(home, 1);
        QCOMPARE(settings, 1);
        QVERIFY(platform_->calls.isEmpty());
    }

    void minimiseAndCloseButtons() {
        DesktopHeader header;
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QCOMPARE(header.minimizeControl()->toolTip(), QStringLiteral("Minimize"));
        QCOMPARE(header.closeControl()->toolTip(), QStringLiteral("Close"));
        QTest::mouseClick(header.minimizeControl(), Qt::LeftButton);
        QTest::mouseClick(header.closeControl(), Qt::LeftButton);
        QCOMPARE(platform_->calls, (QStringList{"minimize", "close"}));
    }

    void dragOnTheHeaderStartsASystemMove() {
        DesktopHeader header;
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QWidget* middle = header.contentArea();
        const QPoint start(middle->width() / 2, middle->height() / 2);
        sendMouse(middle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(middle, QEvent::MouseMove, start + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        QVERIFY(platform_->calls.isEmpty());  // below the drag distance
        sendMouse(middle, QEvent::MouseMove, start + QPoint(30, 4), Qt::NoButton, Qt::LeftButton);
        sendMouse(middle, QEvent::MouseMove, start + QPoint(60, 8), Qt::NoButton, Qt::LeftButton);
        sendMouse(middle, QEvent::MouseButtonRelease, start + QPoint(60, 8), Qt::LeftButton,
                  Qt::NoButton);
        QCOMPARE(platform_->calls, QStringList{"drag"});
    }

    void aDragOverAButtonAlsoMovesTheWindow() {
        DesktopHeader header;
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QWidget* button = header.minimizeControl();
        sendMouse(button, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
        sendMouse(button, QEvent::MouseMove, QPoint(40, 20), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(platform_->calls, QStringList{"drag"});
    }

    void headerButtonOpacity() {
        HeaderTappable withAction(QStringLiteral("settings"), QStringLiteral("Einstellungen"));
        HeaderTappable without(QStringLiteral("settings"), QStringLiteral("Einstellungen"));
        without.setTappable(false);
        QCOMPARE(withAction.contentOpacity(), 0.7);
        QCOMPARE(without.contentOpacity(), 1.0);
        QCOMPARE(withAction.size(), QSize(32, 32));
    }

    void authenticatedHeaderShowsTheUserName() {
        tamber::DataSubject<std::optional<QString>> user(std::nullopt);
        int account = 0;
        int feedback = 0;
        AuthenticatedDesktopHeader header(user);
        connect(&header, &AuthenticatedDesktopHeader::feedbackRequested, [&] { ++feedback; });
        connect(&header, &AuthenticatedDesktopHeader::accountRequested, [&] { ++account; });
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        auto* name = header.accountButton()->findChild<QLabel*>();
        QCOMPARE(name->text(), QStringLiteral("???"));
        QCOMPARE(header.accountButton()->toolTip(), QStringLiteral("Account"));
        QCOMPARE(header.feedbackButton()->toolTip(), QStringLiteral("Feedback"));
        user.add(QStringLiteral("Alex Beispiel"));
        QTRY_COMPARE(name->text(), QStringLiteral("Alex Beispiel"));
        QTest::mouseClick(header.accountButton(), Qt::LeftButton);
        QTest::mouseClick(header.feedbackButton(), Qt::LeftButton);
        QCOMPARE(account, 1);
        QCOMPARE(feedback, 1);
    }

    void loginContainerActions() {
        int back = 0;
        int settings = 0;
        int overview = 0;
        LoginDesktopContainer page(QStringLiteral("Anmelden"),
                                   {new QLabel(QStringLiteral("Formular"))});
        connect(&page, &DesktopContainer::backRequested, [&] { ++back; });
        connect(&page, &DesktopContainer::settingsRequested, [&] { ++settings; });
        connect(&page, &DesktopContainer::homeRequested, [&] { ++overview; });
        page.resize(450, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(page.page()->header()->backControl(), Qt::LeftButton);
        QTest::mouseClick(page.header()->settingsControl(), Qt::LeftButton);
        QTest::mouseClick(page.header()->homeControl(), Qt::LeftButton);
        QCOMPARE(back, 1);
        QCOMPARE(settings, 1);
        QCOMPARE(overview, 1);
    }

    void windowBackground_data() {
        QTest::addColumn<tamber::Brightness>("brightness");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("light opaque")
            << tamber::Brightness::light << false << QColor(255, 255, 255);
        QTest::newRow("dark opaque") << tamber::Brightness::dark << false << QColor(0, 0, 0);
        QTest::newRow("light translucent")
            << tamber::Brightness::light << true << QColor(255, 255, 255, 102);
        QTest::newRow("dark translucent")
            << tamber::Brightness::dark << true << QColor(0, 0, 0, 26);
    }
    void windowBackground() {
        QFETCH(tamber::Brightness, brightness);
        QFETCH(bool, translucent);
        QFETCH(QColor, expected);
        QCOMPARE(SettingsTranslucentContainer::backgroundColor(brightness, translucent), expected);
        SettingsTranslucentContainer container(new QWidget);
        container.resize(40, 40);
        container.setAppearance(brightness, translucent);
        QCOMPARE(tamber::brightnessOf(container.findChild<QWidget*>()), brightness);
        if (!translucent) {
            QCOMPARE(container.grab().toImage().pixelColor(20, 20), expected);
        }
    }

    // The Qt implementation on a real window: the operations act on the active window only.
    void qtPlatformWithoutActiveWindow() {
        QtWindowPlatform platform;
        QVERIFY(!QApplication::activeWindow());
        QTest::ignoreMessage(QtDebugMsg, "No active window found.");
        QTest::ignoreMessage(QtDebugMsg, "No active window found to minimize.");
        platform.minimize();
        QTest::ignoreMessage(QtDebugMsg, "Set Floating: true");
        QTest::ignoreMessage(QtDebugMsg, "No active window found.");
        QTest::ignoreMessage(QtDebugMsg, "No active window found to set floating state.");
        platform.setWindowFloating(true);
    }

    void qtPlatformOnTheActiveWindow() {
        QtWindowPlatform platform;
        QWidget window;
        window.resize(300, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        platform.initialize();
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.isVisible());
        QTest::ignoreMessage(QtDebugMsg, "Set Floating: true");
        platform.setWindowFloating(true);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::ignoreMessage(QtDebugMsg, "Set Floating: false");
        platform.setWindowFloating(false);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        platform.resize(450, 600);
        const WindowSize expected =
            scaledWindowSize(450, 600, QtWindowPlatform::windowPixelRatio(&window));
        QTRY_COMPARE(window.size(), QSize(expected.width, expected.height));
        platform.close();
        QVERIFY(window.isVisible());  // closing is posted
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
