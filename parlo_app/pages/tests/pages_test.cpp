/*
 * Qt Test cases for page widgets and their helpers: the forgot-password modal against a local HTTP
 * peer, the session expiry text, amplitude slots and the amplitude graph, the recording time, the
 * hotkey instruction, status texts with the error modal, and the history list fed from SQLite.
 * Library sets up a temporary database, a file store, an app session and a RecordingsBloc, and
 * provides them to widgets placed in its `content`. The helpers read the history list's tiles
 * back, so the tests can compare texts, heights, placement and what lies under a point of the
 * viewport.
 */
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/account/session_expiry_text.h"
#include "parlo_app/pages/history/history_sliver_list.h"
#include "parlo_app/pages/history/recording_tile.h"
#include "parlo_app/pages/home/amplitude_history.h"
#include "parlo_app/pages/home/recording_instruction.h"
#include "parlo_app/pages/home/recording_status_text.h"
#include "parlo_app/pages/home/recording_time.h"
#include "parlo_app/pages/login/forgot_password_modal.h"
#include "tamber_auth/login/tamber_auth_bloc.h"
#include "tamber_auth/login/tests/loopback_http_peer.h"
#include "tamber_components/modals.h"
#include "tamber_components/page.h"
#include "tamber_components/theme.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace parlo;
using namespace std::chrono_literals;
using Status = DictationRecordingStatus;

// Registers the data-column types so that QTest::addColumn and QFETCH can carry them in a
// QVariant.
Q_DECLARE_METATYPE(std::optional<QList<double>>)
Q_DECLARE_METATYPE(std::optional<TranscribeError>)
Q_DECLARE_METATYPE(tamber::Brightness)

namespace {

// The recordings of this run in a SQLite file, provided to the views built in `window`.
struct Library {
    // Members initialize in declaration order. The directory therefore exists before the database
    // file is opened in it, the database before the session is inserted, and the bloc is built
    // after all three. Destruction runs in reverse.
    QTemporaryDir dir;
    AppDatabase database{DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite")))};
    RecordingFileStore files{
        std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()})};
    AppSession session = tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
    RecordingsBloc bloc{database, files, session};
    // `content` is given a vertical layout in the constructor, so tests can add widgets with
    // layout()->addWidget. `window` is the provider that makes the bloc reachable from those
    // widgets.
    QWidget* content = new QWidget;
    tamber::BlocProvider<RecordingsBloc> window{&bloc, content};

    Library() {
        new QVBoxLayout(content);
        window.resize(450, 600);
    }

    // Inserts a row with a fresh RecordingId, reusing it as the CloudRecordingId, with status
    // waiting, type flac and a length of 1500 ms. The row belongs to `sessionId`, or to this run's
    // session when none is given. Waits for the insert and returns the stored row.
    Recording insert(const QString& text, std::optional<AppSessionId> sessionId = {}) {
        const RecordingId id = RecordingId::generate();
        return tamber::testing::waitFor(
            database.recordingsDao().insertRecording(RecordingsTableCompanion::insert(
                CloudRecordingId(id.id()), sessionId.value_or(session.id), QStringLiteral("m1"),
                text, RecordingStatus::waiting, RecordingFileType::flac, 1500ms, id)));
    }
    // Only id and editedText are set in the companion, so the update changes just the edited text.
    void edit(const RecordingId& id, const QString& text) {
        RecordingsTableCompanion change;
        change.id = id;
        change.editedText = std::optional<QString>(text);
        tamber::testing::waitFor(database.recordingsDao().updateRecording(change));
    }
    // Deletes the row by id; no other companion field is set.
    void remove(const RecordingId& id) {
        RecordingsTableCompanion row;
        row.id = id;
        tamber::testing::waitFor(database.recordingsDao().deleteRecording(row));
    }
};

// Returns the texts of the tiles the list currently holds, in list order. In a long list these are
// only the tiles that are built.
QStringList textsOf(const HistorySliverList& list) {
    QStringList texts;
    for (RecordingTile* tile : list.tiles()) {
        texts.append(tile->text());
    }
    return texts;
}

// The height of all rows as built tiles would lay them out at `width`, one below the other
// with a gap of 10 after each.
int laidOutHeight(const QList<Recording>& rows, int width, QWidget* parent) {
    // Builds a throwaway tile per row just to measure it. For example, two rows 40 and 60 high at
    // the given width give 40 + 10 + 60 + 10 = 120, because the gap also follows the last row.
    int total = 0;
    for (const Recording& row : rows) {
        const RecordingTile tile(row, parent);
        total += tile.heightForWidth(width) + 10;
    }
    return total;
}

// Tiles top to bottom, each as tall as a tile of its row lays itself out at its width, none
// overlapping.
void verifyPlacement(const HistorySliverList& list) {
    // Each tile must span the list's width and be exactly as tall as a freshly built tile of its
    // row. Its top must sit at least 10 below the previous tile. geometry().bottom() is the last
    // pixel row, hence the + 1.
    const QList<RecordingTile*> tiles = list.tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const RecordingTile fresh(tiles[i]->recording(), list.parentWidget());
        QCOMPARE(tiles[i]->width(), list.width());
        QCOMPARE(tiles[i]->height(), fresh.heightForWidth(list.width()));
        if (i > 0) {
            QVERIFY(tiles[i]->y() >= tiles[i - 1]->geometry().bottom() + 1 + 10);
        }
    }
}

// The tile under a point of the scroll area's viewport.
RecordingTile* tileAt(QScrollArea* scroll, const HistorySliverList& list, QPoint inViewport) {
    // The point is mapped from viewport to list coordinates, where the tile geometries live.
    // Returns nullptr when the point falls into a gap or where no tile is built.
    const QPoint point = list.mapFrom(scroll->viewport(), inViewport);
    for (RecordingTile* tile : list.tiles()) {
        if (tile->geometry().contains(point)) {
            return tile;
        }
    }
    return nullptr;
}

}  // namespace

class PagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations so the stores used here stay apart from
    // real ones. initializeComponents runs before any test builds a tamber widget.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        tamber::initializeComponents();
    }

    // Whatever the service answers ends on the same step, so the modal never tells whether an
    // account exists; a request that cannot be made goes back to the address with a notice.
    void passwordResetOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("failed");
        // The rows give the reply's HTTP status and body, whether the peer can be reached, and
        // whether the modal must report a failure. A 400 reply and a false body still count as
        // answered. Only a body that is not a boolean, or no connection at all, counts as failed.
        QTest::newRow("mail sent") << 200 << QByteArray("true") << true << false;
        QTest::newRow("no such account") << 200 << QByteArray("false") << true << false;
        QTest::newRow("refused") << 400 << QByteArray("{\"code\":\"BAD_REQUEST\"}") << true
                                 << false;
        QTest::newRow("not a boolean") << 200 << QByteArray("{}") << true << true;
        QTest::newRow("offline") << 200 << QByteArray("true") << false << true;
    }
    void passwordResetOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reachable);
        QFETCH(bool, failed);
        tamber::testing::LoopbackHttpPeer peer;
        peer.start();
        // The handler answers every request with the row's status and body. For the offline row
        // the peer is closed right after start, so its base URL no longer answers.
        peer.setHandler([&](const tamber::testing::LoopbackHttpPeer::Request&) {
            return tamber::testing::LoopbackHttpPeer::Reply{.status = status,
                                                            .contentType = "application/json",
                                                            .body = body,
                                                            .extraHeaders = {}};
        });
        if (!reachable) {
            peer.close();
        }
        tamber::SharedPreferencesKeyValueStore store(QStringLiteral("parlo_pages_test_reset"));
        // The auth bloc is created against the peer's base URL, so the modal's request goes to
        // this local peer.
        auto auth = tamber::TamberAuthBloc::create(peer.baseUrl(), store);
        ForgotPasswordModal modal(QStringLiteral("erika@example.org"), auth->loginController());
        QList<ForgotPasswordModal::State> states;
        // Records every state the modal reports, starting with the current one; the expected list
        // begins with enterEmail, before the request is sent.
        auto subscription =
            modal.state().listen([&](ForgotPasswordModal::State state) { states.append(state); });
        tamber::testing::waitFor(modal.sendRequest());
        using State = ForgotPasswordModal::State;
        // The expected sequence is enterEmail, then loading, then result when answered, or
        // enterEmail again on a failure.
        QTRY_COMPARE(states, (QList<State>{State::enterEmail, State::loading,
                                           failed ? State::enterEmail : State::result}));
        QCOMPARE(modal.requestFailed().value(), failed);
        // With a reachable peer exactly one request must arrive, with the address as its JSON
        // body.
        if (reachable) {
            QCOMPARE(peer.requests().size(), 1);
            QCOMPARE(peer.requests()[0].body, QByteArray("{\"email\":\"erika@example.org\"}"));
        }
    }

    void sessionExpiryTexts_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("shown");
        // The T is shown as a space and the fraction has at least three digits. So .5 shows as
        // .500, a missing fraction as .000, and six digits stay six.
        QTest::newRow("UTC") << "2030-01-02T03:04:05Z"
                             << "2030-01-02 03:04:05.000Z";
        QTest::newRow("microseconds") << "2030-01-02T03:04:05.123456Z"
                                      << "2030-01-02 03:04:05.123456Z";
        // No zone designator: local time, shown as received and without "Z".
        QTest::newRow("local") << "2030-01-02T03:04:05.5"
                               << "2030-01-02 03:04:05.500";
    }
    void sessionExpiryTexts() {
        QFETCH(QString, received);
        QFETCH(QString, shown);
        const auto instant = tamber::rest::Instant::parseIso8601(received);
        QVERIFY(instant);
        QCOMPARE(sessionExpiryText(*instant), shown);
    }

    void amplitudeSlots_data() {
        QTest::addColumn<std::optional<QList<double>>>("levels");
        QTest::addColumn<int>("empty");
        QTest::addColumn<double>("first");  // the first filled slot's level
        QList<double> twelve;
        for (int i = 1; i <= 12; ++i) {
            twelve.append(i / 10.0);
        }
        QList<double> many;
        for (int i = 0; i < 150; ++i) {
            many.append(i);
        }
        // The rows assume 100 slots, filled from the end. No list and an empty list both leave all
        // 100 slots empty. 12 readings fill the last 12, leaving 88 empty, and the first filled
        // slot holds 0.1. 150 readings keep the last 100, so slot 0 holds reading 50.
        QTest::newRow("none") << std::optional<QList<double>>() << 100 << 0.0;
        QTest::newRow("empty list") << std::optional(QList<double>()) << 100 << 0.0;
        QTest::newRow("12 readings") << std::optional(twelve) << 88 << 0.1;
        QTest::newRow("150 readings keep the last 100") << std::optional(many) << 0 << 50.0;
    }
    void amplitudeSlots() {
        QFETCH(std::optional<QList<double>>, levels);
        QFETCH(int, empty);
        QFETCH(double, first);
        // A slot must be empty exactly when its index is below `empty`. The first filled slot and
        // the last slot are checked against the expected first level and against the last reading.
        const AmplitudeSlots slots = generateAmplitudeList(levels);
        for (int i = 0; i < kAmplitudeSlots; ++i) {
            QCOMPARE(slots[i].has_value(), i >= empty);
        }
        if (empty < kAmplitudeSlots) {
            QCOMPARE(*slots[empty], first);
            QCOMPARE(*slots.back(), levels->last());
        }
    }

    // Drawn: flat grey bars at the left, the readings at the right, 24 high at most.
    void amplitudeGraphAfter12Readings() {
        tamber::DataSubject<std::optional<QList<double>>> amplitudes(std::nullopt);
        AmplitudeHistory graph(amplitudes);
        graph.resize(500, AmplitudeHistory::kHeight);
        QList<double> readings{0.0, 0.05, 0.5, 1.0, 2.0, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.6};
        amplitudes.add(readings);
        QTRY_VERIFY(graph.levelSlots().back().has_value());
        // Width 500 over 100 slots gives 5 per slot. A bar is 0.6 of that, 3 wide, and starts 1
        // into its slot. The expected heights equal the reading times 20, kept between 2 and 24:
        // 0.05 gives 1 and is raised to 2, 0.5 gives 10, and 2.0 gives 40 and is cut to 24. The 88
        // empty slots draw at 2.
        const QList<double> heights{2, 2, 10, 20, 24, 6, 6, 6, 6, 6, 6, 12};
        for (int i = 0; i < kAmplitudeSlots; ++i) {
            const QRectF bar = graph.barRect(i);
            QCOMPARE(bar.height(), i < 88 ? 2.0 : heights[i - 88]);
            QCOMPARE(bar.width(), 5 * 0.6);  // margins of 0.2 of a slot on both sides
            QCOMPARE(bar.left(), i * 5 + 1.0);
        }
    }

    void timeText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Minutes and seconds, two digits each, truncated rather than rounded, so 59 999 ms shows
        // 00:59. Minutes are not folded into hours, so one hour shows 60:00.
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("75 s") << qint64(75'000) << "01:15";
        QTest::newRow("just under a minute") << qint64(59'999) << "00:59";
        QTest::newRow("an hour") << qint64(3'600'000) << "60:00";
    }
    void timeText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(recordingTimeText(std::chrono::milliseconds(ms)), text);
    }

    // The time follows the stopwatch frame by frame while shown, and stops reading it hidden.
    void timeFollowsTheStopwatchWhileShown() {
        std::chrono::milliseconds elapsed{0};
        tamber::DataSubject<bool> recording(true);
        // The stopwatch is the lambda reading `elapsed`, so setting elapsed to 75 s is what the
        // view must pick up, and 75 s shows as 01:15. The time ticks only while shown. The dot
        // colour changes once recording turns false.
        RecordingTime time([&elapsed] { return elapsed; }, recording);
        QVERIFY(!time.isTicking());
        time.show();
        QVERIFY(time.isTicking());
        QCOMPARE(time.text(), QStringLiteral("00:00"));
        QCOMPARE(time.dotColor(), QColor(0xE5, 0x3E, 0x33));
        elapsed = 75s;
        QTRY_COMPARE(time.text(), QStringLiteral("01:15"));
        recording.add(false);
        QTRY_COMPARE(time.dotColor(), QColor(0x9E, 0x9E, 0x9E));
        time.hide();
        QVERIFY(!time.isTicking());
    }

    void instructionNamesTheHotkey() {
        // The hotkey's keys are named in order and joined with " + " inside the fixed instruction
        // text.
        QCOMPARE(recordingInstructionText({LogicalKey::controlLeft(), LogicalKey::letter('a')}),
                 QStringLiteral("Klicke den Aufnahme-Button oder halte Ctrl (Links) + A gedrückt, "
                                "um die Transkription starten"));
    }

    void statusTexts_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("turning");
        // Only converting shows a turning icon. loadingData shows the text loadingData, and
        // initial shows no text.
        QTest::newRow("initial") << Status::initial << "" << false;
        QTest::newRow("recording") << Status::recording << "Aufnahme läuft..." << false;
        QTest::newRow("loadingData") << Status::loadingData << "loadingData" << false;
        QTest::newRow("converting") << Status::converting << "Konvertieren..." << true;
        QTest::newRow("finished") << Status::finished << "Aufnahme beendet" << false;
        QTest::newRow("error") << Status::error << "Fehler bei der Aufnahme" << false;
    }
    void statusTexts() {
        QFETCH(Status, status);
        QFETCH(QString, text);
        QFETCH(bool, turning);
        // The subject starts at initial and the row's status arrives afterwards, so the view must
        // react to a change and not only to its first value.
        tamber::DataSubject<Status> subject(Status::initial);
        tamber::DataSubject<std::optional<TranscribeError>> error(std::nullopt);
        RecordingStatusText view(subject, error);
        view.show();
        subject.add(status);
        QTRY_COMPARE(view.text(), text);
        QCOMPARE(view.turningIcon() != nullptr, turning);
        if (turning) {
            QVERIFY(view.turningIcon()->isTurning());
            // Moving on to finished must remove the turning icon, and the null pointer shows the
            // icon no longer exists.
            subject.add(Status::finished);
            QTRY_VERIFY(!view.turningIcon());  // the icon and its animation are gone
        }
    }

    // In the small window the explanation is readable inside it and closes with Escape.
    void errorExplainedInAModal_data() {
        QTest::addColumn<std::optional<TranscribeError>>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("too short") << std::optional(TranscribeError::recordingTooShort)
                                   << "Die Aufnahme war zu kurz. Bitte versuche es erneut und "
                                      "sprich etwas länger.";
        QTest::newRow("unknown") << std::optional<TranscribeError>()
                                 << "Ein unbekannter Fehler ist aufgetreten. Bitte versuche es "
                                    "erneut.";
    }
    void errorExplainedInAModal() {
        QFETCH(std::optional<TranscribeError>, error);
        QFETCH(QString, message);
        // The status is error from the start. A click on the view must open a ModalRoute in the
        // window showing the message. Its sheet must fit inside the 320 by 120 window and be at
        // least 280 wide.
        tamber::DataSubject<Status> status(Status::error);
        tamber::DataSubject<std::optional<TranscribeError>> errorSubject(error);
        QWidget window;
        window.resize(320, 120);
        auto* view = new RecordingStatusText(status, errorSubject, &window);
        view->setGeometry(10, 70, 200, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(view->isError());
        QCOMPARE(view->toolTip(), message);  // readable beside the small window, too
        // The click lands inside the 200 by 20 view placed at (10, 70).
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 10));
        auto* route = window.findChild<tamber::ModalRoute*>();
        QVERIFY(route);
        auto* text = route->findChild<QLabel*>(QStringLiteral("recordingErrorMessage"));
        QVERIFY(text);
        QCOMPARE(text->text(), message);
        QVERIFY(window.rect().contains(route->sheet()->geometry()));
        QVERIFY(route->sheet()->geometry().width() >= 280);
        QTest::keyClick(route, Qt::Key_Escape);
        QTRY_VERIFY(route->isClosed());
    }

    // Rows come from the database: tiles are kept by recording id, so a new row adds one tile
    // and an edit changes only its own tile.
    void listFollowsTheDatabaseKeepingTiles() {
        // The list starts empty and shows its empty text. It must follow the inserts and edits
        // below with no call on the list itself.
        Library library;
        auto* list = new HistorySliverList(std::nullopt, library.content);
        library.content->layout()->addWidget(list);
        library.window.show();
        QVERIFY(list->showsEmptyText());

        const Recording first = library.insert(QStringLiteral("eins"));
        const Recording second = library.insert(QStringLiteral("zwei"));
        library.edit(second.id, QStringLiteral("zwei, bearbeitet"));
        QTRY_COMPARE(textsOf(*list), (QStringList{"eins", "zwei, bearbeitet"}));
        QVERIFY(!list->showsEmptyText());
        // These tile pointers are compared later to show that the tiles were kept, not rebuilt.
        const QList<RecordingTile*> before = list->tiles();

        library.insert(QStringLiteral("drei"));
        QTRY_COMPARE(list->tiles().size(), 3);
        QCOMPARE(list->tiles().mid(0, 2), before);
        QCOMPARE(textsOf(*list), (QStringList{"eins", "zwei, bearbeitet", "drei"}));
        // findChildren counts every tile widget under the list, so no stale tile may linger after
        // the insert.
        QCOMPARE(list->findChildren<RecordingTile*>().size(), 3);

        library.edit(first.id, QStringLiteral("eins, bearbeitet"));
        QTRY_COMPARE(list->tiles()[0]->text(), QStringLiteral("eins, bearbeitet"));
        QCOMPARE(list->tiles()[0], before[0]);

        // The tile copies what it shows.
        list->tiles()[1]->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("zwei, bearbeitet"));

        // Removing the middle row must leave the first tile the same object as before.
        library.remove(second.id);
        QTRY_COMPARE(textsOf(*list), (QStringList{"eins, bearbeitet", "drei"}));
        QCOMPARE(list->tiles()[0], before[0]);
        library.remove(first.id);
        QTRY_COMPARE(list->tiles().size(), 1);
    }

    void listOfOneAppSession() {
        Library library;
        const AppSession other =
            tamber::testing::waitFor(library.database.appSessionsDao().insertAppSession());
        library.insert(QStringLiteral("dieser Lauf"));
        library.insert(QStringLiteral("anderer Lauf"), other.id);
        // One list is filtered by this run's session id and the other takes nullopt for all
        // sessions. The wait is on the unfiltered list, and the filtered one must then already
        // show only its own session's row.
        auto* list = new HistorySliverList(library.session.id, library.content);
        auto* all = new HistorySliverList(std::nullopt, library.content);
        QTRY_COMPARE(textsOf(*all).size(), 2);
        QCOMPARE(textsOf(*list), QStringList{"dieser Lauf"});
    }

    // Drawn from the bottom: new rows keep the view at the newest one, unless the user has
    // scrolled up to read.
    void listStaysAtTheNewestRow() {
        Library library;
        auto* scroll = new QScrollArea(library.content);
        scroll->setWidgetResizable(true);
        auto* list = new HistorySliverList(std::nullopt, library.content);
        scroll->setWidget(list);
        // anchorToEnd keeps the scroll bar at its maximum while new rows arrive, as long as the
        // user has not scrolled away.
        tamber::anchorToEnd(scroll);
        library.content->layout()->addWidget(scroll);
        library.window.resize(300, 200);
        library.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&library.window));
        QScrollBar* bar = scroll->verticalScrollBar();
        for (int i = 0; i < 8; ++i) {
            library.insert(QStringLiteral("Eintrag %1").arg(i));
        }
        QTRY_VERIFY(textsOf(*list).contains(QStringLiteral("Eintrag 7")));
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        library.insert(QStringLiteral("neu"));
        QTRY_VERIFY(textsOf(*list).contains(QStringLiteral("neu")));
        QTRY_COMPARE(bar->value(), bar->maximum());

        // With the view moved to the top, a new row must raise the maximum while the value stays
        // at 0.
        bar->setValue(0);
        const int maximum = bar->maximum();
        library.insert(QStringLiteral("noch einer"));
        QTRY_VERIFY(bar->maximum() > maximum);
        QCOMPARE(bar->value(), 0);
    }

    // Many rows: tiles exist only around the part the user sees, yet the list is as tall as
    // all rows laid out, scrolls to the oldest one, follows new rows at the end, re-wraps when
    // narrower, and leaves no gap or overlap where a row went.
    void longListBuildsTilesOnlyAroundTheView_data() {
        QTest::addColumn<tamber::Brightness>("brightness");
        QTest::newRow("light") << tamber::Brightness::light;
        QTest::newRow("dark") << tamber::Brightness::dark;
    }
    void longListBuildsTilesOnlyAroundTheView() {
        QFETCH(tamber::Brightness, brightness);
        // PARLO_SCREENSHOTS names a folder to keep pictures of the list in.
        const QString shots = qEnvironmentVariable("PARLO_SCREENSHOTS");
        const auto shoot = [&](QWidget& window, const QString& name) {
            if (!shots.isEmpty()) {
                QVERIFY(window.grab().save(QDir(shots).filePath(
                    QStringLiteral("history-list-%1-%2.png").arg(name, QTest::currentDataTag()))));
            }
        };
        Library library;
        tamber::applyTheme(&library.window, brightness);
        QList<Recording> rows;
        // 300 rows with texts of different heights. Every 7th row, row 0 included, gets a long
        // wrapping paragraph. Rows divisible by 11 but not by 7 get two extra lines with a tab.
        for (int i = 0; i < 300; ++i) {
            QString text = QStringLiteral("Diktat %1").arg(i);
            if (i % 7 == 0) {
                text += QStringLiteral(": ein längerer Absatz, der über mehrere Zeilen umbricht,"
                                       " weil jemand lange ohne Pause gesprochen hat und alles"
                                       " in einem Stück diktiert wurde.");
            } else if (i % 11 == 0) {
                text += QStringLiteral("\nzweite Zeile\n\tmit Tabulator");
            }
            rows.append(library.insert(text));
        }
        auto* scroll = new QScrollArea(library.content);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new HistorySliverList(std::nullopt, library.content);
        scroll->setWidget(list);
        tamber::anchorToEnd(scroll);
        library.content->layout()->addWidget(scroll);
        library.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&library.window));
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY(!list->tiles().isEmpty());
        // After deferred deletions run, at most 60 tiles may exist under the list, and the number
        // of visible tiles intersecting the list must equal the list's tiles. Placement must hold,
        // and the list must be exactly as tall as all rows laid out at its width.
        const auto settled = [&] {
            // Tiles the list dropped may still be waiting for deferred deletion. Sending
            // DeferredDelete events removes them before they are counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QList<RecordingTile*> all = list->findChildren<RecordingTile*>();
            const auto shown = std::count_if(all.cbegin(), all.cend(), [&](QWidget* tile) {
                return tile->isVisible() && list->rect().intersects(tile->geometry());
            });
            QVERIFY2(all.size() <= 60, qPrintable(QStringLiteral("%1 tiles").arg(all.size())));
            QCOMPARE(shown, list->tiles().size());
            verifyPlacement(*list);
            QCOMPARE(list->height(), laidOutHeight(rows, list->width(), library.content));
        };
        // The two points lie 2 pixels below the viewport's top and 12 above its bottom, inside the
        // first and the last visible rows.
        const QPoint viewTop(10, 2);
        const QPoint viewBottom(10, scroll->viewport()->height() - 12);

        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        settled();
        // A failed QVERIFY inside the lambda returns only from the lambda, so the test checks for
        // a failure itself and stops.
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(tileAt(scroll, *list, viewBottom));
        QCOMPARE(tileAt(scroll, *list, viewBottom)->text(), rows.last().generatedText);
        shoot(library.window, QStringLiteral("newest"));

        bar->setValue(0);
        settled();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(tileAt(scroll, *list, viewTop));
        QCOMPARE(tileAt(scroll, *list, viewTop)->text(), rows.first().generatedText);
        shoot(library.window, QStringLiteral("oldest"));

        // Page by page through the middle: every viewed point has its row's tile.
        for (int value = 0; value < bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            for (const QPoint point : {viewTop, viewBottom}) {
                // A point may fall into the 10-pixel gap between tiles, so the point 10 pixels
                // lower is tried too.
                QVERIFY(tileAt(scroll, *list, point) ||
                        tileAt(scroll, *list, point + QPoint(0, 10)));
            }
        }
        settled();
        if (QTest::currentTestFailed()) {
            return;
        }

        // The view is scrolled to the end first, so the new row must keep it at the end.
        bar->setValue(bar->maximum());
        rows.append(library.insert(QStringLiteral("neu am Ende")));
        QTRY_COMPARE(list->height(), laidOutHeight(rows, list->width(), library.content));
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(tileAt(scroll, *list, viewBottom));
        QCOMPARE(tileAt(scroll, *list, viewBottom)->text(), QStringLiteral("neu am Ende"));
        settled();
        if (QTest::currentTestFailed()) {
            return;
        }

        // The third-last row sits near the bottom of the view. After it goes, the list shrinks by
        // that row's height plus its gap, and the newest row must still be at the bottom.
        const Recording gone = rows.takeAt(rows.size() - 3);
        library.remove(gone.id);
        QTRY_VERIFY(!textsOf(*list).contains(gone.generatedText));
        QTRY_COMPARE(list->height(), laidOutHeight(rows, list->width(), library.content));
        settled();
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(tileAt(scroll, *list, viewBottom)->text(), QStringLiteral("neu am Ende"));

        const int wide = list->height();
        // The window starts 450 wide, from Library's constructor. At 300 wide the texts wrap
        // again, the list grows taller, and the view must stay at the end.
        library.window.resize(300, 600);
        QTRY_VERIFY(list->height() > wide);
        QTRY_COMPARE(bar->value(), bar->maximum());
        settled();
        if (QTest::currentTestFailed()) {
            return;
        }
        shoot(library.window, QStringLiteral("narrow"));
        if (QTest::currentTestFailed()) {
            return;
        }
    }
};

// QTEST_MAIN creates the application object the widget tests need and runs each private slot as a
// test, with its _data slot first.
QTEST_MAIN(PagesTest)
#include "pages_test.moc"
