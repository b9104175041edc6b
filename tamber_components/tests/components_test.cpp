/*
 * Qt Test suite for the component library: each private slot of ComponentsTest builds widgets,
 * drives them with synthesized mouse, key and enter/leave events, and checks the resulting text,
 * geometry, state or awaited result. Most modal and toast tests first create a TestWindow, a
 * shown, light-themed, German-locale ToastArea, then present or open a modal on it and locate the
 * resulting ModalRoute among its children. Awaitable results from open(), show() and ToastRunner
 * are resolved with testing::waitFor before they are compared. Data-driven cases pair a _data slot
 * that adds rows with the slot of the same name that fetches them. initTestCase calls
 * initializeComponents once before every other slot.
 */
#include "tamber_components/buttons.h"
#include "tamber_components/dates.h"
#include "tamber_components/fields.h"
#include "tamber_components/localizations.h"
#include "tamber_components/misc.h"
#include "tamber_components/modals.h"
#include "tamber_components/select_modal.h"
#include "tamber_components/text_area.h"
#include "tamber_components/theme.h"
#include "tamber_components/tiles.h"
#include "tamber_components/toast_runner.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tamber;

// QTest::addColumn and QFETCH pass row values through the meta-type system, so each enum used as a
// column type is declared here.
Q_DECLARE_METATYPE(tamber::ModalType)
Q_DECLARE_METATYPE(tamber::ModalPresentation)
Q_DECLARE_METATYPE(tamber::ButtonType)
Q_DECLARE_METATYPE(tamber::Brightness)

namespace {

// A top-level window that is also the application's toast area.
struct TestWindow {
    // The default 800 width is above the 700-pixel point where adaptive modals become dialogs. The
    // German locale makes localized component texts come out in German unless a test overrides it.
    // The light theme gives colour and brightness checks a known start. The window is shown and
    // exposed before any geometry is read.
    explicit TestWindow(int width = 800, int height = 600) : area(new QWidget) {
        area.resize(width, height);
        area.setLocale(QLocale(QLocale::German, QLocale::Germany));
        applyTheme(&area, Brightness::light);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
    }
    // Tests read toasts() from this area after ToastBuilder and ToastRunner calls that take no
    // parent widget, so they expect those toasts to land here.
    ToastArea area;
};

// Returns the first ModalRoute under window, or null if none is open. open() hands back only the
// awaitable result, not the route, so tests that use open() find the route this way; present()
// returns it directly.
ModalRoute* openRoute(QWidget* window) {
    return window->findChild<ModalRoute*>();
}

// Completes at once with value; used as the successful action handed to ToastRunner.
QCoro::Task<int> succeedWith(int value) {
    co_return value;
}

// The co_return makes this a coroutine, so the throw happens inside the coroutine body and goes to
// the promise's unhandled_exception instead of leaving the call. Compare the lambda in
// actionThatThrowsBeforeAwaitingIsAFailure, which is not a coroutine.
QCoro::Task<int> failWith(QString message) {
    throw std::runtime_error(message.toStdString());
    co_return 0;
}

// Same as failWith for a task without a value; the message "offline" becomes the toast subtitle
// checked in runFutureWithToastWithoutValue.
QCoro::Task<> failVoid() {
    throw std::runtime_error("offline");
    co_return;
}

// Presses 24 pixels below the sheet's top centre, sends four moves in equal quarters, then
// releases distance pixels lower. For distance 200 the moves reach y 74, 124, 174 and 224, and the
// release is at 224; for 20 they step by 5 to 44.
void dragDown(QWidget* sheet, int distance) {
    const QPoint start(sheet->width() / 2, 24);
    QTest::mousePress(sheet, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        // Built by hand so each move carries Qt::LeftButton as a held button, which a drag handler
        // needs in order to track the press.
        QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), start.y() + distance * step / 4),
                         sheet->mapToGlobal(QPointF(start.x(), start.y() + distance * step / 4)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sheet, &move);
    }
    const QPointF end(start.x(), start.y() + distance);
    QMouseEvent release(QEvent::MouseButtonRelease, end, sheet->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sheet, &release);
}

// Puts the process-wide date locale back when a test that changed it ends.
struct DateLocaleRestorer {
    // Copying is deleted so only one object writes a given saved locale back.
    DateLocaleRestorer() = default;
    DateLocaleRestorer(const DateLocaleRestorer&) = delete;
    DateLocaleRestorer& operator=(const DateLocaleRestorer&) = delete;
    // Runs when the test slot returns, including the early return a failing QCOMPARE makes, so
    // later tests see the earlier locale.
    ~DateLocaleRestorer() { setDefaultDateLocale(saved); }
    // Initialized when the restorer is constructed, which must happen before the test changes the
    // default date locale.
    QLocale saved = defaultDateLocale();
};

}  // namespace

// Stands in for the browser: receives the links the desktop services open.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in call order; markdownLinks expects exactly one entry.
    QList<QUrl> opened;
public Q_SLOTS:
    // A slot because QDesktopServices::setUrlHandler invokes the handler by the name "open"
    // through the meta-object system.
    void open(const QUrl& url) { opened.append(url); }
};

// QTest runs each private slot as a test case in declaration order; a slot ending in _data
// supplies rows and its partner runs once per row.
class ComponentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Called by QTest once before the first test, so every case runs with the components
    // initialized.
    void initTestCase() { initializeComponents(); }

    // The adaptive types switch at 700: 700 gives a bottom sheet and 701 a dialog, so a dialog
    // needs width above 700. The floating adaptive type falls back to a sheet at 700. Fixed types
    // ignore width, as the narrow dialog, wide sheet, side sheet and left-floating rows show.
    void modalTypeResolvesAgainstWidth_data() {
        QTest::addColumn<ModalType>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<ModalPresentation>("expected");
        QTest::newRow("adaptive at 700 is a sheet") << ModalType::mobileBottomSheetAndDesktopDialog
                                                    << 700 << ModalPresentation::bottomSheet;
        QTest::newRow("adaptive at 701 is a dialog")
            << ModalType::mobileBottomSheetAndDesktopDialog << 701 << ModalPresentation::dialog;
        QTest::newRow("dialog stays a dialog when narrow")
            << ModalType::dialog << 300 << ModalPresentation::dialog;
        QTest::newRow("bottom sheet stays a sheet when wide")
            << ModalType::bottomSheet << 1200 << ModalPresentation::bottomSheet;
        QTest::newRow("floating when wide")
            << ModalType::mobileBottomSheetAndDesktopFloatingBottomSheet << 701
            << ModalPresentation::floatingBottomSheet;
        QTest::newRow("floating falls back to a sheet at 700")
            << ModalType::mobileBottomSheetAndDesktopFloatingBottomSheet << 700
            << ModalPresentation::bottomSheet;
        QTest::newRow("side sheet") << ModalType::sideSheet << 400 << ModalPresentation::sideSheet;
        QTest::newRow("alert dialog") << ModalType::alertDialog << 400 << ModalPresentation::dialog;
        QTest::newRow("floating left")
            << ModalType::floatingBottomSheetLeft << 300 << ModalPresentation::floatingBottomSheet;
    }
    void modalTypeResolvesAgainstWidth() {
        QFETCH(ModalType, type);
        QFETCH(int, width);
        QFETCH(ModalPresentation, expected);
        // Only the presentation is checked here; the position part is checked in
        // floatingSheetsAreAnchoredToTheirCorner.
        QCOMPARE(resolveModalType(type, width).presentation, expected);
    }

    void floatingSheetsAreAnchoredToTheirCorner() {
        QCOMPARE(resolveModalType(ModalType::floatingBottomSheetLeft, 900).position,
                 FloatingBottomSheetPosition::bottomLeftDialog);
        QCOMPARE(resolveModalType(ModalType::floatingBottomSheetRight, 900).position,
                 FloatingBottomSheetPosition::bottomRightDialog);
        // In a 900 by 600 window the left-floating sheet sits 16 pixels from the left and bottom
        // edges. QRect::bottom() is top + height - 1, so the expected bottom is 600 - 16 - 1 =
        // 583.
        TestWindow window(900, 600);
        Modal modal;
        modal.body.title = QStringLiteral("Links");
        // type is a callable given the widget the modal is shown on, so the choice can depend on
        // it; this one ignores it.
        modal.type = [](const QWidget*) { return ModalType::floatingBottomSheetLeft; };
        ModalRoute* route = modal.present(&window.area);
        QCOMPARE(route->sheet()->geometry().left(), 16);
        QCOMPARE(route->sheet()->geometry().bottom(), 600 - 16 - 1);
    }

    // Same boundary as the adaptive rows above, but reached through present(), which resolves
    // against the width of the window it is given.
    void openedModalUsesTheWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<ModalPresentation>("expected");
        QTest::newRow("700") << 700 << ModalPresentation::bottomSheet;
        QTest::newRow("701") << 701 << ModalPresentation::dialog;
    }
    void openedModalUsesTheWindowWidth() {
        QFETCH(int, width);
        QFETCH(ModalPresentation, expected);
        TestWindow window(width, 500);
        ConfirmModal confirm{QStringLiteral("Wirklich löschen?")};
        ModalRoute* route = confirm.present(&window.area);
        QCOMPARE(route->resolved().presentation, expected);
        if (expected == ModalPresentation::bottomSheet) {
            // A bottom sheet spans the full window width and touches its bottom edge; with height
            // 500, bottom() is 499.
            QCOMPARE(route->sheet()->geometry().bottom(), window.area.height() - 1);
            QCOMPARE(route->sheet()->width(), width);
        } else {
            // A dialog is narrower than the window it sits on.
            QVERIFY(route->sheet()->width() < width);
        }
    }

    // Only the confirm button yields true; each of the five other ways of closing yields false
    // rather than an empty result.
    void confirmModalResult_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("close control") << "close" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("backdrop click") << "backdrop" << false;
        QTest::newRow("dragged down") << "drag" << false;
    }
    void confirmModalResult() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        // 600 wide: a bottom sheet, so dragging applies.
        TestWindow window(600, 600);
        ConfirmModal confirm{QStringLiteral("Aufnahme löschen?")};
        // open() shows the modal and returns an awaitable that settles when the route closes.
        auto result = confirm.open(&window.area);
        ModalRoute* route = openRoute(&window.area);
        QVERIFY(route);
        // The title is the localized confirm text, not the message passed in, and the German
        // button and tooltip texts follow from TestWindow's German locale.
        QCOMPARE(route->findChild<QLabel*>(QStringLiteral("modalTitle"))->text(),
                 QStringLiteral("Aktion bestätigen"));
        auto* confirmButton = route->findChild<Button*>(QStringLiteral("confirmButton"));
        QCOMPARE(confirmButton->text(), QStringLiteral("Löschen"));
        // ConfirmModal's confirm button is destructive.
        QCOMPARE(confirmButton->buttonType(), ButtonType::destructive);
        QCOMPARE(route->findChild<Button*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("Abbrechen"));
        QCOMPARE(route->closeControl()->toolTip(), QStringLiteral("Schließen"));
        if (how == "confirm") {
            QTest::mouseClick(confirmButton, Qt::LeftButton);
        } else if (how == "cancel") {
            QTest::mouseClick(route->findChild<Button*>(QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        } else if (how == "close") {
            QTest::mouseClick(route->closeControl(), Qt::LeftButton);
        } else if (how == "escape") {
            QTest::keyClick(route, Qt::Key_Escape);
        } else if (how == "backdrop") {
            // The 600-wide window shows a bottom sheet at the bottom, so point (5, 5) on the route
            // lies on the backdrop outside the sheet.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "drag") {
            // 200 pixels is enough to dismiss the sheet; shortDragSettlesBack shows that 20 is
            // not.
            dragDown(route->sheet(), 200);
        }
        // waitFor runs until the task finishes and yields its value.
        QCOMPARE(tamber::testing::waitFor(std::move(result)), expected);
    }

    // Server messages and transcripts reach these labels; markup in them shows as typed.
    void labelsShowMarkupAsText() {
        const QString markup = QStringLiteral("<b>fett</b><img src=\"file:///etc/x\">");
        TestWindow window(600, 600);
        QWidget host;
        // Parented to host, which deletes them when the test returns; host is never shown, since
        // textFormat can be read without painting.
        new Toast(markup, markup, ToastType::error, std::nullopt, &host);
        new Alert(markup, markup, AlertStyle::destructive, &host);
        new SwitchTile({.title = markup, .subtitle = markup}, &host);
        ConfirmModal confirm{markup};
        auto result = confirm.open(&window.area);
        ModalRoute* route = openRoute(&window.area);
        QVERIFY(route);
        int checked = 0;
        // The modal's labels live under the route, not under host, so both trees are searched.
        for (QWidget* root : {static_cast<QWidget*>(&host), static_cast<QWidget*>(route)}) {
            for (QLabel* label : root->findChildren<QLabel*>()) {
                // text() returns the string as it was set, so this picks exactly the labels that
                // were given the markup, whatever format they use.
                if (label->text().contains(QStringLiteral("<b>"))) {
                    QCOMPARE(label->textFormat(), Qt::PlainText);
                    ++checked;
                }
            }
        }
        // Toast title and subtitle, alert title and body, switch tile title and subtitle, and the
        // confirm message: 2 + 2 + 2 + 1 = 7. The modal title is the localized text and holds no
        // markup.
        QCOMPARE(checked, 7);
        // Closes the modal so the awaited result settles; escape gives false.
        QTest::keyClick(route, Qt::Key_Escape);
        QCOMPARE(tamber::testing::waitFor(std::move(result)), false);
    }

    void shortDragSettlesBack() {
        TestWindow window(600, 600);
        ConfirmModal confirm{QStringLiteral("?")};
        // 600 wide resolves to a bottom sheet, the presentation dragging applies to.
        ModalRoute* route = confirm.present(&window.area);
        const QRect before = route->sheet()->geometry();
        dragDown(route->sheet(), 20);
        QVERIFY(!route->isClosed());
        // Compared right after the release with no wait, so the sheet must already be back at its
        // exact starting geometry.
        QCOMPARE(route->sheet()->geometry(), before);
    }

    void englishLabels() {
        TestWindow window(800, 600);
        // Set after construction; the modal presented afterwards still picks up English texts.
        window.area.setLocale(QLocale(QLocale::English));
        ConfirmModal confirm{QStringLiteral("Delete recording?")};
        ModalRoute* route = confirm.present(&window.area);
        QCOMPARE(route->findChild<QLabel*>(QStringLiteral("modalTitle"))->text(),
                 QStringLiteral("Confirm action"));
        QCOMPARE(route->findChild<Button*>(QStringLiteral("confirmButton"))->text(),
                 QStringLiteral("Delete"));
        QCOMPARE(route->findChild<Button*>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("Cancel"));
        QCOMPARE(route->closeControl()->toolTip(), QStringLiteral("Close"));

        // A page that speaks English inside a German window: texts made inside the route
        // follow the page that opened it, not the window the route sits on.
        TestWindow german(800, 600);
        QWidget page(&german.area);
        page.setLocale(QLocale(QLocale::English));
        // selectType confirm adds a button named selectConfirmButton, whose localized label is
        // checked below.
        const auto select = SelectModal<int>::items(
            {1, 2}, SelectModal<int>::textItems([](int i) { return QString::number(i); }),
            {.selectType = SelectType::confirm});
        // Presented on the English page, not on the German window, so the English button text
        // comes from the page's locale.
        ModalRoute* selectRoute = select.present(&page);
        QCOMPARE(selectRoute->findChild<Button*>(QStringLiteral("selectConfirmButton"))->text(),
                 QStringLiteral("Select"));
        QCOMPARE(selectRoute->closeControl()->toolTip(), QStringLiteral("Close"));
        // The theme too: a dark page in a window without a theme opens a dark modal.
        applyTheme(&page, Brightness::dark);
        // The same select value is presented a second time and the new route picks up the page's
        // dark theme applied in between.
        ModalRoute* darkRoute = select.present(&page);
        QCOMPARE(brightnessOf(darkRoute->sheet()), Brightness::dark);
    }

    // German and English load; any other locale throws UnsupportedLocaleError. Its message names
    // the locale as QLocale::name() gives it, fr_FR here, and asks to file an issue.
    void localizationsRejectOtherLocales() {
        QCOMPARE(ComponentsLocalizations::load(QLocale(QLocale::German)).select(),
                 QStringLiteral("Auswählen"));
        QCOMPARE(ComponentsLocalizations::load(QLocale(QLocale::English)).select(),
                 QStringLiteral("Select"));
        try {
            ComponentsLocalizations::load(QLocale(QLocale::French, QLocale::France));
            // Reached only if load returns normally, which turns a missing throw into a failure.
            QFAIL("French must be rejected");
        } catch (const UnsupportedLocaleError& error) {
            QVERIFY(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("ComponentsLocalizations.delegate failed to "
                                                   "load unsupported locale \"fr_FR\"")));
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("file an issue")));
        }
    }

    // InfoModal's result is a QVariant; the OK bar closes the route with true.
    void infoModalPopsWithAValue() {
        TestWindow window;
        InfoModal info{QStringLiteral("Info"),
                       [](QWidget* parent) { return new QLabel(QStringLiteral("Text"), parent); }};
        // actions is a factory given the parent widget, like the body factory above.
        info.actions = [](QWidget* parent) { return new OkModalActionsBar(parent); };
        auto result = info.open(&window.area);
        ModalRoute* route = openRoute(&window.area);
        QTest::mouseClick(route->findChild<Button*>(QStringLiteral("okButton")), Qt::LeftButton);
        QCOMPARE(tamber::testing::waitFor(std::move(result)), QVariant(true));
    }

    void modalDismissedGivesNoResult() {
        TestWindow window;
        InfoModal info{.title = QStringLiteral("Info")};
        auto result = info.open(&window.area);
        QTest::keyClick(openRoute(&window.area), Qt::Key_Escape);
        // A dismissed InfoModal gives an invalid QVariant, which keeps "closed without a value"
        // apart from any popped value.
        QVERIFY(!tamber::testing::waitFor(std::move(result)).isValid());
    }

    // Without a confirm type a row click closes the modal with that item at once. With no title
    // given, the title is the localized select text.
    void selectModalDirect() {
        TestWindow window;
        auto modal = SelectModal<QString>::items(
            {QStringLiteral("Deutsch"), QStringLiteral("Englisch"), QStringLiteral("Automatisch")},
            SelectModal<QString>::textItems([](const QString& s) { return s; }),
            {.selected = QStringLiteral("Englisch")});
        auto result = modal.open(&window.area);
        ModalRoute* route = openRoute(&window.area);
        QCOMPARE(route->findChild<QLabel*>(QStringLiteral("modalTitle"))->text(),
                 QStringLiteral("Auswählen"));
        auto* list = route->findChild<SelectListView*>();
        const QList<QWidget*> rows = list->rowWidgets();
        QCOMPARE(rows.size(), 3);
        // The selected item is checked and cannot be chosen again.
        QVERIFY(!rows[1]->isEnabled());
        QVERIFY(rows[1]->findChild<QWidget*>(QStringLiteral("selectCheck")));
        // The disabled selected row takes no click, so the route stays open.
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QVERIFY(!route->isClosed());
        QTest::mouseClick(rows[2], Qt::LeftButton);
        QCOMPARE(tamber::testing::waitFor(std::move(result)), QStringLiteral("Automatisch"));
        // choice() still holds the picked item after the route has closed.
        QCOMPARE(modal.choice().value(), QStringLiteral("Automatisch"));
    }

    // In confirm mode a row click only selects: the route stays open and the Select button becomes
    // enabled, and the button then closes with the selection.
    void selectModalConfirm() {
        TestWindow window;
        window.area.setLocale(QLocale(QLocale::English));
        auto modal = SelectModal<int>::items(
            {1, 2, 3}, SelectModal<int>::textItems([](int i) { return QString::number(i); }),
            {.selectType = SelectType::confirm, .title = QStringLiteral("Zahl")});
        // Before opening, with no selected option, choice() holds an empty optional.
        QVERIFY(!modal.choice().value().has_value());
        auto result = modal.open(&window.area);
        ModalRoute* route = openRoute(&window.area);
        auto* select = route->findChild<Button*>(QStringLiteral("selectConfirmButton"));
        QCOMPARE(select->text(), QStringLiteral("Select"));
        // Disabled until a row is picked.
        QVERIFY(!select->isEnabled());
        QTest::mouseClick(route->findChild<SelectListView*>()->rowWidgets()[0], Qt::LeftButton);
        QVERIFY(!route->isClosed());
        QVERIFY(select->isEnabled());
        QTest::mouseClick(select, Qt::LeftButton);
        // The result is std::optional<int>, set to the first row's value.
        QCOMPARE(tamber::testing::waitFor(std::move(result)), std::optional<int>(1));
    }

    void selectModalDismissedGivesNothing() {
        TestWindow window;
        auto modal = SelectModal<int>::items(
            {1, 2}, SelectModal<int>::textItems([](int i) { return QString::number(i); }));
        auto result = modal.open(&window.area);
        QTest::mouseClick(openRoute(&window.area)->closeControl(), Qt::LeftButton);
        // Closing through the close control gives an empty optional.
        QCOMPARE(tamber::testing::waitFor(std::move(result)), std::optional<int>());
    }

    // Until the stream emits, the list shows a spinner and no rows. Each emission replaces the
    // rows with the full new list, so the second emission of three devices gives three rows, not
    // five.
    void selectModalFollowsAStream() {
        TestWindow window;
        StreamController<std::vector<QString>> devices;
        auto modal = SelectModal<QString>::stream(
            devices.stream(), SelectModal<QString>::textItems([](const QString& s) { return s; }),
            {.selected = QStringLiteral("Headset")});
        auto result = modal.open(&window.area);
        ModalRoute* route = openRoute(&window.area);
        auto* list = route->findChild<SelectListView*>();
        QVERIFY(list->showsProgress());
        QVERIFY(list->findChild<ProgressSpinner*>());
        devices.add({QStringLiteral("Headset"), QStringLiteral("Laptop")});
        // Stream values arrive through the event loop, so the row count is polled.
        QTRY_COMPARE(list->rowWidgets().size(), 2);
        QVERIFY(!list->showsProgress());
        devices.add({QStringLiteral("Headset"), QStringLiteral("Laptop"), QStringLiteral("USB")});
        QTRY_COMPARE(list->rowWidgets().size(), 3);
        // The selected Headset row is disabled again after the rows are rebuilt.
        QVERIFY(!list->rowWidgets()[0]->isEnabled());
        QTest::mouseClick(list->rowWidgets()[2], Qt::LeftButton);
        QCOMPARE(tamber::testing::waitFor(std::move(result)), QStringLiteral("USB"));
    }

    // This type switches one pixel lower than the adaptive modal types: 699 gives a sheet and 700
    // a dialog, so a dialog needs width of at least 700.
    void adaptiveCupertinoModal_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<ModalPresentation>("expected");
        QTest::newRow("699") << 699 << ModalPresentation::bottomSheet;
        QTest::newRow("700") << 700 << ModalPresentation::dialog;
    }
    void adaptiveCupertinoModal() {
        QFETCH(int, width);
        QFETCH(ModalPresentation, expected);
        TestWindow window(width, 600);
        // show() takes a factory that builds the page inside the route's parent widget.
        auto result = AdaptiveCupertinoModal::show(&window.area, [](QWidget* parent) {
            return new CupertinoModalPageContainer(QStringLiteral("Hotkey"),
                                                   new QLabel(QStringLiteral("Drücken")), parent);
        });
        ModalRoute* route = openRoute(&window.area);
        QCOMPARE(route->resolved().presentation, expected);
        QTest::mouseClick(route->findChild<CupertinoModalCloseButton*>(), Qt::LeftButton);
        // The close button gives an invalid QVariant, as for any dismissal.
        QVERIFY(!tamber::testing::waitFor(std::move(result)).isValid());
    }

    void autoCloseToastShowsProgressAndCloses() {
        TestWindow window;
        Toast* toast = ToastBuilder::showAutoCloseToast(
            QStringLiteral("Gespeichert"), QStringLiteral("Alles gut"), ToastType::success,
            std::chrono::milliseconds(300));
        QVERIFY(toast);
        // QPointer becomes null when the toast is deleted, which is how its closing is observed.
        QPointer<Toast> guard(toast);
        QCOMPARE(toast->findChild<QLabel*>(QStringLiteral("toastTitle"))->font().bold(), true);
        QCOMPARE(toast->findChild<QLabel*>(QStringLiteral("toastSubtitle"))->text(),
                 QStringLiteral("Alles gut"));
        QVERIFY(toast->closesItself());
        // Either a fraction below 0.9 or a deleted toast passes, because the 300 ms may run out
        // between polls.
        QTRY_VERIFY(guard.isNull() || guard->remainingFraction() < 0.9);
        QTRY_VERIFY(guard.isNull());
        // The closed toast is no longer listed by the area.
        QVERIFY(window.area.toasts().isEmpty());
    }

    void simpleToastStaysAndStacks() {
        TestWindow window;
        Toast* simple = ToastBuilder::showSimpleToast(QStringLiteral("Fehler"),
                                                      QStringLiteral("Keine Verbindung"));
        QPointer<Toast> keep(simple);
        // The simple toast is an error toast by default and does not close itself.
        QCOMPARE(simple->type(), ToastType::error);
        QVERIFY(!simple->closesItself());
        QPointer<Toast> quick(ToastBuilder::showAutoCloseToast(
            QStringLiteral("Kurz"), std::nullopt, ToastType::info, std::chrono::milliseconds(150)));
        QCOMPARE(window.area.toasts().size(), 2);
        // Newest first, without overlap.
        QVERIFY(quick->geometry().bottom() < simple->geometry().top());
        // The 150 ms toast closes on its own while the simple toast stays, leaving one in the
        // area.
        QTRY_VERIFY(quick.isNull());
        QVERIFY(keep);
        QCOMPARE(window.area.toasts().size(), 1);
        QTest::mouseClick(simple->closeControl(), Qt::LeftButton);
        // Deletion after the close click is polled, so it may happen later in the event loop.
        QTRY_VERIFY(keep.isNull());
    }

    // runFunctionWithToast calls the factory, awaits the task, shows a success toast with the
    // localized settings-updated title, and returns the value in an optional.
    void runFunctionWithToastSuccess() {
        TestWindow window;
        auto result = tamber::testing::waitFor(
            ToastRunner::runFunctionWithToast([] { return succeedWith(7); }));
        QCOMPARE(result, std::optional<int>(7));
        QCOMPARE(window.area.toasts().size(), 1);
        QCOMPARE(window.area.toasts()[0]->title(),
                 QStringLiteral("Einstellungen erfolgreich aktualisiert"));
        QCOMPARE(window.area.toasts()[0]->type(), ToastType::success);
    }

    // On failure it returns an empty optional and shows an error toast whose subtitle is the
    // exception's what() text.
    void runFunctionWithToastFailure() {
        TestWindow window;
        auto result = tamber::testing::waitFor(ToastRunner::runFunctionWithToast(
            [] { return failWith(QStringLiteral("Server antwortet nicht")); }));
        QCOMPARE(result, std::optional<int>());
        QCOMPARE(window.area.toasts().size(), 1);
        Toast* toast = window.area.toasts()[0];
        QCOMPARE(toast->title(), QStringLiteral("Fehler beim Aktualisieren der Einstellungen"));
        QCOMPARE(toast->subtitle(),
                 std::optional<QString>(QStringLiteral("Server antwortet nicht")));
        QCOMPARE(toast->type(), ToastType::error);
    }

    void runFutureWithToastWithoutValue() {
        TestWindow window;
        // runFutureWithToast takes a task that is already running; for a task without a value the
        // result is a bool, false on failure.
        QCOMPARE(tamber::testing::waitFor(ToastRunner::runFutureWithToast(failVoid())), false);
        QCOMPARE(window.area.toasts()[0]->subtitle(),
                 std::optional<QString>(QStringLiteral("offline")));
    }

    // This lambda has no co_await, co_return or co_yield, so it is an ordinary function and throws
    // as soon as it is called. The result shows that ToastRunner turns such a throw into the same
    // failure toast.
    void actionThatThrowsBeforeAwaitingIsAFailure() {
        TestWindow window;
        auto result = tamber::testing::waitFor(ToastRunner::runFunctionWithToast(
            []() -> QCoro::Task<int> { throw std::runtime_error("kaputt"); }));
        QCOMPARE(result, std::optional<int>());
        QCOMPARE(window.area.toasts()[0]->subtitle(),
                 std::optional<QString>(QStringLiteral("kaputt")));
    }

    void disabledButtonIgnoresClicks() {
        int taps = 0;
        Button button({.label = QStringLiteral("Speichern")});
        connect(&button, &QAbstractButton::clicked, [&] { ++taps; });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        // A click on an enabled button emits clicked once.
        QCOMPARE(taps, 1);
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        // After setEnabled(false) the click emits nothing, so taps stays at 1.
        QCOMPARE(taps, 1);
    }

    // Filled primary and destructive buttons use a white icon on the light theme; secondary and
    // outline follow the theme: black on light, white on dark.
    void buttonIconColour_data() {
        QTest::addColumn<ButtonType>("type");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("primary light")
            << ButtonType::primary << Brightness::light << QColor(Qt::white);
        QTest::newRow("destructive light")
            << ButtonType::destructive << Brightness::light << QColor(Qt::white);
        QTest::newRow("secondary light")
            << ButtonType::secondary << Brightness::light << QColor(Qt::black);
        QTest::newRow("outline light")
            << ButtonType::outline << Brightness::light << QColor(Qt::black);
        QTest::newRow("secondary dark")
            << ButtonType::secondary << Brightness::dark << QColor(Qt::white);
        QTest::newRow("outline dark")
            << ButtonType::outline << Brightness::dark << QColor(Qt::white);
    }
    void buttonIconColour() {
        QFETCH(ButtonType, type);
        QFETCH(Brightness, brightness);
        QFETCH(QColor, expected);
        QWidget root;
        applyTheme(&root, brightness);
        // Parented to the themed root so the button reads root's brightness; root is never shown.
        Button button({.label = QStringLiteral("X"), .icon = QStringLiteral("check"), .type = type},
                      &root);
        QCOMPARE(button.iconColor(), expected);
    }

    void tappableKeyboardAndScale() {
        QWidget window;
        int taps = 0;
        auto* tappable = new Tappable(new QLabel(QStringLiteral("Tap")), &window);
        tappable->setScaleOnPress(true);
        connect(tappable, &SimpleTappable::tapped, [&] { ++taps; });
        tappable->resize(100, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(tappable->cursor().shape(), Qt::PointingHandCursor);
        // Space and Return each count as a tap, making two.
        QTest::keyClick(tappable, Qt::Key_Space);
        QTest::keyClick(tappable, Qt::Key_Return);
        QCOMPARE(taps, 2);
        QTest::mousePress(tappable, Qt::LeftButton);
        // A press scales to 0.8, so the 100-wide child becomes 100 * 0.8 = 80 pixels wide.
        QCOMPARE(tappable->currentScale(), 0.8);
        QCOMPARE(tappable->child()->width(), 80);
        // Returns to full size one second after the press began, even while still pressed.
        QTRY_COMPARE_WITH_TIMEOUT(tappable->currentScale(), 1.0, 3000);
        QTest::mouseRelease(tappable, Qt::LeftButton);
        // Releasing after the scale has returned still counts as a tap, the third.
        QCOMPARE(taps, 3);
        QTest::mousePress(tappable, Qt::LeftButton);
        QTest::mouseRelease(tappable, Qt::LeftButton);
        // After a quick press and release the scale is back to 1.0 at once.
        QCOMPARE(tappable->currentScale(), 1.0);
    }

    void simpleTappableWithoutActionIgnoresInput() {
        SimpleTappable tappable(new QLabel(QStringLiteral("x")));
        // With tapping off, neither a click nor Space emits tapped, and the cursor stays the plain
        // arrow.
        tappable.setTappable(false);
        QSignalSpy tapped(&tappable, &SimpleTappable::tapped);
        tappable.show();
        QTest::mouseClick(&tappable, Qt::LeftButton);
        QTest::keyClick(&tappable, Qt::Key_Space);
        QCOMPARE(tapped.count(), 0);
        QCOMPARE(tappable.cursor().shape(), Qt::ArrowCursor);
    }

    void switchTileAndDisabledTile() {
        std::optional<bool> changed;
        SwitchTile tile({.title = QStringLiteral("Immer im Vordergrund"), .value = true});
        connect(&tile, &SwitchTile::toggled, [&](bool value) { changed = value; });
        tile.resize(300, 52);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // The switch ignores mouse events, so a click anywhere on the tile, the switch included,
        // goes to the tile.
        QVERIFY(tile.control()->testAttribute(Qt::WA_TransparentForMouseEvents));

        QTest::mouseClick(&tile, Qt::LeftButton);
        // The click toggles the tile from its starting true to false and reports the new value.
        QCOMPARE(changed, std::optional<bool>(false));

        int taps = 0;
        Tile disabled({.title = QStringLiteral("Aus"), .enabled = false});
        connect(&disabled, &SimpleTappable::tapped, [&] { ++taps; });
        disabled.show();
        QVERIFY(QTest::qWaitForWindowExposed(&disabled));
        QTest::mouseClick(&disabled, Qt::LeftButton);
        // A tile built with enabled false emits no tap on click.
        QCOMPARE(taps, 0);
    }

    void textfieldObscuresAndReports() {
        QString changed;
        QString submitted;
        StyledTextfield field({.label = QStringLiteral("Passwort"),
                               .hint = QStringLiteral("Ihr Passwort"),
                               .obscureText = true});
        connect(&field, &StyledTextfield::textChanged,
                [&](const QString& text) { changed = text; });
        connect(&field, &StyledTextfield::submitted,
                [&](const QString& text) { submitted = text; });
        field.show();
        // textChanged fires on each keystroke; the last report is the whole word.
        QTest::keyClicks(field.lineEdit(), QStringLiteral("geheim"));
        QCOMPARE(changed, QStringLiteral("geheim"));
        // Six typed characters show as six U+2022 bullets.
        QCOMPARE(field.lineEdit()->displayText(), QString(6, QChar(0x2022)));
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("Ihr Passwort"));
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        // Return emits submitted with the current text.
        QCOMPARE(submitted, QStringLiteral("geheim"));
    }

    void textAreaGrowsWithItsTextAndReportsOnlyEdits() {
        QStringList edits;
        // Starts at two lines, the minimum, and may grow to four.
        StyledTextArea area({.text = QStringLiteral("Eins"), .minLines = 2, .maxLines = 4});
        connect(&area, &StyledTextArea::textEdited,
                [&](const QString& text) { edits.append(text); });
        // Width is fixed at 240 so line wrapping is the same on every run; the height is left as
        // it is.
        area.resize(240, area.height());
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        const int twoLines = area.height();
        QCOMPARE(area.editor()->verticalScrollBar()->isVisible(), false);

        // Given text is no edit; it grows the field up to the limit, then scrolls.
        area.setText(QStringLiteral("Eins\nZwei\nDrei"));
        // setText emits no textEdited; the three lines grow the field past its two-line height.
        QTRY_VERIFY(area.height() > twoLines);
        const int threeLines = area.height();
        // Wrapped lines of one paragraph count as well.
        area.setText(
            QStringLiteral("Ein Satz, der so lang ist, dass er in diesem schmalen Feld "
                           "über drei Zeilen umbrochen wird."));
        // The long sentence wraps to three lines at this width, so the field has the same height
        // as three explicit lines.
        QTRY_COMPARE(area.height(), threeLines);
        area.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        // Eight lines exceed the four-line limit, so the field stops at its four-line height.
        QTRY_VERIFY(area.height() > threeLines);
        const int limit = area.height();
        area.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
        // A fixed wait and not a poll, because the check is that the height does not change.
        QTest::qWait(20);
        QCOMPARE(area.height(), limit);
        // Text past the limit scrolls instead of growing the field.
        QVERIFY(area.editor()->verticalScrollBar()->maximum() > 0);
        QVERIFY(edits.isEmpty());

        area.setText(QString());
        // Empty text shrinks the field back to the two-line minimum.
        QTRY_COMPARE(area.height(), twoLines);
        QTest::keyClicks(area.editor(), QStringLiteral("Hallo"));
        // Typing is an edit: five keystrokes give five reports, the last the full word.
        QCOMPARE(edits.size(), 5);
        QCOMPARE(edits.last(), QStringLiteral("Hallo"));
        QCOMPARE(area.text(), QStringLiteral("Hallo"));
    }

    void dateTimeText_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        const QDateTime march(QDate(2024, 3, 5), QTime(9, 7));
        const QDateTime december(QDate(2026, 12, 16), QTime(18, 30));
        // The expected strings show the locale supplies month and day names while the pattern
        // fixes order and separators, including German short day names ending in a dot and an
        // unshortened short name for March.
        QTest::newRow("numeric") << de << march << "dd.MM.yyyy HH:mm"
                                 << "05.03.2024 09:07";
        QTest::newRow("de month name") << de << march << "dd. MMMM yyyy, HH:mm"
                                       << "05. März 2024, 09:07";
        QTest::newRow("de long date") << de << december << "d. MMMM yyyy"
                                      << "16. Dezember 2026";
        QTest::newRow("en long date") << en << december << "MMMM d, yyyy"
                                      << "December 16, 2026";
        // The pattern fixes the order; the names come from the locale alone.
        QTest::newRow("en names in a German order") << en << december << "d. MMMM yyyy"
                                                    << "16. December 2026";
        QTest::newRow("de names in an English order") << de << december << "MMMM d, yyyy"
                                                      << "Dezember 16, 2026";
        QTest::newRow("en short names") << en << march << "ddd, d MMM"
                                        << "Tue, 5 Mar";
        QTest::newRow("de short names") << de << march << "ddd, d MMM"
                                        << "Di., 5 März";
    }
    void dateTimeText() {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        // Declared before the locale changes, so it captures the earlier locale and restores it
        // when the slot returns.
        const DateLocaleRestorer restorer;
        setDefaultDateLocale(locale);
        QCOMPARE(buildDateTimeText(dateTime, pattern), expected);
    }

    void appVersionText() {
        DataSubject<std::optional<PackageInfo>> info(std::nullopt);
        AppVersionText text(info);
        // Empty while the subject holds nullopt.
        QCOMPARE(text.text(), QString());
        info.add(PackageInfo{QStringLiteral("1.4.0"), QStringLiteral("27")});
        // Once info arrives the text is "Version: " + version + " (" + build + ")" with a trailing
        // newline; the update is polled because it arrives through the event loop.
        QTRY_COMPARE(text.text(), QStringLiteral("Version: 1.4.0 (27)\n"));
    }

    void markdownLinks() {
        LinkRecorder links;
        // Routes https URLs opened through QDesktopServices to the recorder instead of a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
        MarkdownText text(QStringLiteral("Siehe [Hilfe](https://example.org/hilfe)"));
        // The markdown link is rendered as an HTML anchor with the target as its href.
        QVERIFY(text.text().contains(QStringLiteral("href=\"https://example.org/hilfe\"")));
        // Links follow the widget's theme, also after it changes.
        applyTheme(&text, Brightness::dark);
        // After the theme changes, the text is rebuilt with the dark palette's link colour.
        QVERIFY2(text.text().contains(paletteFor(Brightness::dark).color(QPalette::Link).name()),
                 qPrintable(text.text()));
        Q_EMIT text.linkActivated(QStringLiteral("https://example.org/hilfe"));
        // Activating an empty link opens nothing, so only one URL is recorded.
        Q_EMIT text.linkActivated(QString());
        // Removed before the comparison, since a failing QCOMPARE returns and would leave the
        // handler installed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(links.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/hilfe"))});
    }

    void hoverPopupAppearsAndGoes() {
        QWidget window;
        window.resize(300, 300);
        auto* popup = new HoverPopup2(
            new QLabel(QStringLiteral("Ziel")),
            [](QWidget* parent) { return new QLabel(QStringLiteral("oben"), parent); },
            [](QWidget* parent) { return new QLabel(QStringLiteral("unten"), parent); }, &window);
        popup->setGeometry(100, 120, 80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* child = popup->findChild<QLabel*>();
        // A synthetic Enter sent straight to the child stands in for the pointer arriving over it.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(child, &enter);
        QVERIFY(popup->isShowingPopup());
        // The above popup ends higher than the child's top edge in window coordinates.
        QVERIFY(popup->abovePopup()->geometry().bottom() < child->mapTo(&window, QPoint(0, 0)).y());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(child, &leave);
        // Moving onto the popup in time keeps it.
        QApplication::sendEvent(popup->belowPopup(), &enter);
        // The pointer moved onto the below popup within this short gap, so the popup is still
        // shown.
        QTest::qWait(30);
        QVERIFY(popup->isShowingPopup());
        QApplication::sendEvent(popup->belowPopup(), &leave);
        // Leaving the popup itself hides it after a delay, which is polled.
        QTRY_VERIFY(!popup->isShowingPopup());
    }
};

// QTEST_MAIN creates the QApplication and runs every slot; the moc include is needed because the
// Q_OBJECT classes are declared in this source file.
QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
