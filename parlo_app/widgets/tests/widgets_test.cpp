#include "parlo_app/widgets/desktop_container.h"
#include "parlo_app/widgets/desktop_header.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/linux/qt_window_platform.h"
#include "parlo_app/widgets/settings_translucent_container.h"
#include "parlo_app/widgets/window_drag.h"
#include "parlo_app/widgets/window_metrics.h"
#include "tamber_components/theme.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace parlo;

Q_DECLARE_METATYPE(tamber::Brightness)

namespace {

// Records the window operations the chrome asks for.
class RecordingPlatform : public WindowPlatform {
public:
    QStringList calls;
    void initialize(QWidget*) override { calls << "initialize"; }
    void resize(QWidget*, double w, double h) override {
        calls << QStringLiteral("resize %1x%2").arg(w).arg(h);
    }
    void setWindowFloating(QWidget*, bool f) override {
        calls << QStringLiteral("floating %1").arg(f);
    }
    void setBrightness(QWidget*, tamber::Brightness) override { calls << "brightness"; }
    void enableWindowDrag(QWidget*) override { calls << "drag"; }
    void minimize(QWidget*) override { calls << "minimize"; }
    void close(QWidget*) override { calls << "close"; }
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

    std::optional<DesktopWindowUtils> windowUtils_;
    RecordingPlatform* platform_ = nullptr;

private Q_SLOTS:
    void initTestCase() { tamber::initializeComponents(); }

    void init() {
        auto platform = std::make_unique<RecordingPlatform>();
        platform_ = platform.get();
        windowUtils_.emplace(std::move(platform));
    }

    void cleanup() { windowUtils_.reset(); }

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
        int account = 0;
        int feedback = 0;
        AuthenticatedDesktopHeader header;
        connect(&header, &AuthenticatedDesktopHeader::feedbackRequested, [&] { ++feedback; });
        connect(&header, &AuthenticatedDesktopHeader::accountRequested, [&] { ++account; });
        header.resize(450, 44);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        auto* name = header.accountButton()->findChild<QLabel*>();
        QCOMPARE(name->text(), QStringLiteral("???"));
        QCOMPARE(header.accountButton()->toolTip(), QStringLiteral("Account"));
        QCOMPARE(header.feedbackButton()->toolTip(), QStringLiteral("Feedback"));
        header.setUserName(QStringLiteral("Alex Beispiel"));
        QCOMPARE(name->text(), QStringLiteral("Alex Beispiel"));
        header.setUserName(std::nullopt);
        QCOMPARE(name->text(), QStringLiteral("???"));
        header.setUserName(QStringLiteral("Alex Beispiel"));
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

    // A drag area made of free space, a label that ignores presses, and children that take
    // presses for themselves.
    void windowDragOnFreeSpace_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QStringList>("calls");
        const QList<QPoint> drag{{1, 0}, {30, 4}, {60, 8}};
        const int distance = QApplication::startDragDistance();
        QTest::newRow("drag on empty space")
            << "area" << Qt::LeftButton << drag << QStringList{"drag"};
        QTest::newRow("drag on a label")
            << "label" << Qt::LeftButton << drag << QStringList{"drag"};
        QTest::newRow("click without movement")
            << "area" << Qt::LeftButton << QList<QPoint>{} << QStringList{};
        QTest::newRow("movement within the drag distance")
            << "area" << Qt::LeftButton << QList<QPoint>{{distance - 1, 0}} << QStringList{};
        QTest::newRow("right-button drag") << "area" << Qt::RightButton << drag << QStringList{};
        QTest::newRow("drag starting on a button")
            << "button" << Qt::LeftButton << drag << QStringList{};
        QTest::newRow("text selection in a field")
            << "field" << Qt::LeftButton << drag << QStringList{};
        QTest::newRow("text selection in selectable text")
            << "selectable" << Qt::LeftButton << drag << QStringList{};
    }
    void windowDragOnFreeSpace() {
        QFETCH(QString, start);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QStringList, calls);
        QWidget area;
        area.setObjectName(QStringLiteral("area"));
        auto* layout = new QVBoxLayout(&area);
        layout->setContentsMargins(40, 40, 40, 40);
        auto* label = new QLabel(QStringLiteral("Diktat"));
        label->setObjectName(QStringLiteral("label"));
        auto* pushButton = new QPushButton(QStringLiteral("Start"));
        pushButton->setObjectName(QStringLiteral("button"));
        auto* field = new QLineEdit(QStringLiteral("ein Text zum Markieren"));
        field->setObjectName(QStringLiteral("field"));
        auto* selectable = new QLabel(QStringLiteral("markierbarer Text"));
        selectable->setObjectName(QStringLiteral("selectable"));
        selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (QWidget* child : {static_cast<QWidget*>(label), static_cast<QWidget*>(pushButton),
                               static_cast<QWidget*>(field), static_cast<QWidget*>(selectable)}) {
            layout->addWidget(child);
        }
        installWindowDrag(&area);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QWidget* target = start == area.objectName() ? &area : area.findChild<QWidget*>(start);
        QVERIFY(target);
        const QPoint origin = start == area.objectName() ? QPoint(10, 10) : QPoint(4, 4);
        sendMouse(target, QEvent::MouseButtonPress, origin, button, button);
        for (const QPoint& offset : moves) {
            sendMouse(target, QEvent::MouseMove, origin + offset, Qt::NoButton, button);
        }
        sendMouse(target, QEvent::MouseButtonRelease, origin + moves.value(moves.size() - 1),
                  button, Qt::NoButton);
        QCOMPARE(platform_->calls, calls);
    }

    // The header's way: buttons also start a drag, and keep their clicks; children added
    // later are covered; every press can start one drag.
    void windowDragEverywhere() {
        QWidget area;
        auto* layout = new QHBoxLayout(&area);
        installWindowDrag(&area, WindowDragScope::everywhere);
        auto* button = new QPushButton(QStringLiteral("Start"));
        layout->addWidget(button);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(platform_->calls.isEmpty());
        for (int gesture = 0; gesture < 2; ++gesture) {
            sendMouse(button, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton,
                      Qt::LeftButton);
            sendMouse(button, QEvent::MouseMove, QPoint(40, 10), Qt::NoButton, Qt::LeftButton);
            sendMouse(button, QEvent::MouseMove, QPoint(80, 12), Qt::NoButton, Qt::LeftButton);
            sendMouse(button, QEvent::MouseButtonRelease, QPoint(80, 12), Qt::LeftButton,
                      Qt::NoButton);
        }
        QCOMPARE(platform_->calls, (QStringList{"drag", "drag"}));
    }

    // The Qt implementation on real windows, reached the way the program reaches it.
    void qtPlatformWithoutAWindow_data() {
        QTest::addColumn<bool>("attachedWindowDestroyed");
        QTest::newRow("none attached") << false;
        QTest::newRow("attached window destroyed") << true;
    }
    void qtPlatformWithoutAWindow() {
        QFETCH(bool, attachedWindowDestroyed);
        useQtPlatform();
        if (attachedWindowDestroyed) {
            auto gone = std::make_unique<QWidget>();
            windowUtils_->attachWindow(gone.get());
        }
        QVERIFY(!windowUtils_->window());
        // An active window that is not the application's stays as it is.
        QWidget other;
        other.resize(200, 200);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTest::ignoreMessage(QtDebugMsg, "No active window found.");
        QTest::ignoreMessage(QtDebugMsg, "No active window found to resize.");
        tamber::testing::waitFor(DesktopWindowUtils::resize(450, 600));
        QTest::ignoreMessage(QtDebugMsg, "Set Floating: true");
        QTest::ignoreMessage(QtDebugMsg, "No active window found.");
        QTest::ignoreMessage(QtDebugMsg, "No active window found to set floating state.");
        tamber::testing::waitFor(DesktopWindowUtils::setWindowFloating(true));
        QTest::ignoreMessage(QtDebugMsg, "No active window found.");
        QTest::ignoreMessage(QtDebugMsg, "No active window found to minimize.");
        tamber::testing::waitFor(DesktopWindowUtils::minimize());
        QCoreApplication::processEvents();
        QCOMPARE(other.size(), QSize(200, 200));
        QVERIFY(!other.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!other.isMinimized());
    }

    void qtPlatformActsOnTheAttachedWindowWhileAnotherIsActive() {
        useQtPlatform();
        QWidget window;
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        windowUtils_->attachWindow(&window);
        QWidget other;
        other.resize(200, 200);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window.isActiveWindow());

        tamber::testing::waitFor(DesktopWindowUtils::initialize());
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!other.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.isVisible());
        QTest::ignoreMessage(QtDebugMsg, "Set Floating: true");
        tamber::testing::waitFor(DesktopWindowUtils::setWindowFloating(true));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!other.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::ignoreMessage(QtDebugMsg, "Set Floating: false");
        tamber::testing::waitFor(DesktopWindowUtils::setWindowFloating(false));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        tamber::testing::waitFor(DesktopWindowUtils::resize(450, 600));
        const WindowSize expected =
            scaledWindowSize(450, 600, QtWindowPlatform::windowPixelRatio(&window));
        QTRY_COMPARE(window.size(), QSize(expected.width, expected.height));
        QCOMPARE(other.size(), QSize(200, 200));
        QVERIFY(window.isVisible());
        QCOMPARE(QApplication::activeWindow(), &other);

        tamber::testing::waitFor(DesktopWindowUtils::close());
        QVERIFY(window.isVisible());  // closing is posted
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(other.isVisible());
    }

private:
    void useQtPlatform() {
        windowUtils_.emplace(std::make_unique<QtWindowPlatform>());
        platform_ = nullptr;
    }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
