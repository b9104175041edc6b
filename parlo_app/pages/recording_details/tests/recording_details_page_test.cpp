/*
 * Drives the recording details page end to end. A rig signs a fresh user up at the in-process
 * devserver and stores one waiting recording with a silent FLAC file in a temporary SQLite
 * database and file store. It then hosts the signed-in pages under the real blocs, inside a window
 * with a toast area. The pure player helpers (time text, slider value, seek target) are checked by
 * table and the player widget on its own. The page itself is reached through navigation and covers
 * loading, editing the transcript while rows are republished, submission with success, failure and
 * retry, a missing audio file, each way of leaving, and optional screenshots of every training
 * state.
 */
#include "parlo_app/pages/recording_details/recording_details_page.h"
#include "devserver/dev_server.h"
#include "parlo_app/apps/parlo_app_view.h"
#include "parlo_app/blocs/account/user_bloc.h"
#include "parlo_app/blocs/app_info/app_info_bloc.h"
#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hid/hid_bloc.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/blocs/recording_details/recording_details_bloc.h"
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/recording_details/audio_player_widget.h"
#include "parlo_app/pages/recording_details/recording_details_content.h"
#include "parlo_app/pages/signed_in_pages.h"
#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "parlo_app/widgets/desktop_header.h"
#include "parlo_app/widgets/settings_translucent_container.h"
#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_auth/login/tamber_auth_bloc.h"
#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_components/dates.h"
#include "tamber_components/fields.h"
#include "tamber_components/text_area.h"
#include "tamber_components/theme.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/sqlite_tool.h"
#include "tamber_utils/testing/wait_for.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <chrono>
#include <memory>

using namespace parlo;
using namespace std::chrono_literals;
namespace tt = tamber::testing;
using Ms = std::chrono::milliseconds;

// Lets std::optional<milliseconds> travel through QTest data columns and QFETCH, which need a
// registered metatype; the table test uses empty optionals for an unknown position or duration.
Q_DECLARE_METATYPE(std::optional<std::chrono::milliseconds>)

namespace {

// A signed-in run around the details page: a user at the in-process devserver (session in
// the Secret Service), the settings, a SQLite file with one recording and its FLAC file,
// and the signed-in pages beneath the real providers in a window with a toast area.
// A machine without USB HID devices: the settings page that the header leads to watches them.
class NoHidDevices final : public parlo_native_tools::UsbHidDevices {
public:
    // Reports no devices at all, so the settings page the header leads to has nothing to list.
    QCoro::Task<QList<parlo_native_tools::UsbHidDeviceInfo>> listDevices() override {
        co_return QList<parlo_native_tools::UsbHidDeviceInfo>();
    }
    // Never emits, so watching for device changes stays quiet for the whole run.
    tamber::Stream<QList<parlo_native_tools::UsbHidDeviceInfo>> watchDevices() override {
        return silent<QList<parlo_native_tools::UsbHidDeviceInfo>>();
    }
    // Both listeners return streams that never emit, whatever vendor and product numbers are
    // passed.
    tamber::Stream<parlo_native_tools::UsbHidKeyEvent> listen(int, int) override {
        return silent<parlo_native_tools::UsbHidKeyEvent>();
    }
    tamber::Stream<parlo_native_tools::UsbHidReportEvent> listenReports(int, int) override {
        return silent<parlo_native_tools::UsbHidReportEvent>();
    }
    // Sending always reports failure, as there is no device to receive the data.
    QCoro::Task<bool> sendData(QByteArray) override { co_return false; }

private:
    // Builds a stream whose subscribe callback drops the sink and hands back an empty
    // subscription, so no value, error or end ever reaches a listener.
    template <typename T>
    static tamber::Stream<T> silent() {
        return tamber::Stream<T>::create(
            [](tamber::StreamSink<T>) { return tamber::Subscription(); });
    }
};

// Members are constructed in declaration order, and several initializers rely on it: the database
// file and the file store live in dir, settings reads prefs, session is inserted through database,
// and toasts is parented to window. Moving a member above the ones it uses would read unbuilt
// objects; destruction runs in reverse, so window goes before the blocs.
struct DetailsRig {
    QTemporaryDir dir;
    devserver::DevServer server;
    std::unique_ptr<tamber::SecureKeyValueStore> secrets;
    // As in the program: the account page and the header reach sign-in through this holder.
    std::unique_ptr<tamber::TamberAuthBloc> authBloc;
    // Points into authBloc, so it is valid only while authBloc lives.
    tamber::TamberAuthApiController* auth = nullptr;
    // Built only after a session is set, from the auth controller and the devserver's base URL.
    std::unique_ptr<ParloBackendBloc> backend;
    // A fresh UUID in the preferences name gives each rig its own settings store, so earlier runs
    // leave nothing in it.
    tamber::SharedPreferencesKeyValueStore prefs{QStringLiteral("parlo_details_page_test_") +
                                                 QUuid::createUuid().toString(QUuid::Id128)};
    AppSettingsBloc settings{prefs};
    AppDatabase database{DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite")))};
    RecordingFileStore files{
        std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()})};
    std::unique_ptr<NavigationBloc> navigation;
    std::unique_ptr<UserBloc> user;
    // The pages the details page leads to (home, history) need the dictation holders.
    AppSession session = tt::waitFor(database.appSessionsDao().insertAppSession());
    std::unique_ptr<DictationBloc> dictation;
    std::unique_ptr<RecordingsBloc> recordings;
    std::unique_ptr<RecordingDetailsBloc> details;
    NoHidDevices hidDevices;
    std::unique_ptr<HidBloc> hid;
    AppInfoBloc appInfo;
    // Filled by insertRecording: the row as read back from the database and the path of its audio
    // file, which tests query or delete.
    Recording recording;
    QString audioPath;
    // As in the program: the window background, the toast area in it, the app in that.
    SettingsTranslucentContainer window;
    // Parented to window, which therefore owns it; the app's widgets are later set as its content.
    tamber::ToastArea* toasts = new tamber::ToastArea(nullptr, &window);
    SignedInPages* pages = nullptr;

    // The order matters. The devserver must listen before sign-in reaches it, and the settings get
    // defaults before any bloc is built on them. Every bloc must exist before hostApp hands it to
    // the providers, and the pages start only once they sit inside the toast area and window.
    DetailsRig() {
        // Setup failures here and in signIn are thrown, so a broken environment stops the test
        // before any page is built.
        if (!server.listen()) {
            throw std::runtime_error("the devserver does not listen");
        }
        signIn();
        tt::waitFor(settings.updateAppSettings(AppSettings::defaults()));
        navigation = std::make_unique<NavigationBloc>(settings, NavigationBloc::WindowResizer{});
        user = std::make_unique<UserBloc>(*backend);
        // The empty callback ignores whatever text the dictation bloc passes out.
        dictation = std::make_unique<DictationBloc>(database, session, settings, *backend, files,
                                                    [](const QString&) {});
        recordings = std::make_unique<RecordingsBloc>(database, files, session);
        details = std::make_unique<RecordingDetailsBloc>(database, *backend, files);
        // The HID bloc is built on the device list that never reports anything.
        hid = std::make_unique<HidBloc>(*dictation, *navigation, hidDevices);
        insertRecording();

        // host receives the providers and the signed-in pages; the toast area then takes it as its
        // content.
        auto* host = new QWidget;
        pages = new SignedInPages;
        hostApp(host,
                {tamber::BlocDefiner<AppSettingsBloc>{&settings},
                 tamber::BlocDefiner<ParloBackendBloc>{backend.get()},
                 tamber::BlocDefiner<tamber::TamberAuthBloc>{authBloc.get()},
                 tamber::BlocDefiner<NavigationBloc>{navigation.get()},
                 tamber::BlocDefiner<UserBloc>{user.get()},
                 tamber::BlocDefiner<DictationBloc>{dictation.get()},
                 tamber::BlocDefiner<RecordingsBloc>{recordings.get()},
                 tamber::BlocDefiner<RecordingDetailsBloc>{details.get()},
                 tamber::BlocDefiner<HidBloc>{hid.get()},
                 tamber::BlocDefiner<AppInfoBloc>{&appInfo}},
                pages);
        toasts->setContent(host);
        window.setChild(toasts);
        // Keeps the window's light or dark appearance in step with the settings, which the
        // screenshot test relies on when it switches the theme mode.
        AppSettingsBuilder::observe(&window, settings,
                                    [this](const std::optional<AppSettings>& value) {
                                        window.setAppearance(brightnessFor(value), false);
                                    });
        // From here the current page follows the navigation state, which each test changes to open
        // or leave the details page.
        pages->start();
        // 450 by 600 is the starting size; the missing-file test later shrinks the window to the
        // small home size.
        window.resize(450, 600);
        window.show();
    }

    // Runs before any member is destroyed: it swaps a fresh widget into the toast area and deletes
    // what the area then holds, then removes the session entry from the secure store. Errors there
    // are swallowed, because an exception leaving a destructor would end the program.
    ~DetailsRig() {
        toasts->setContent(new QWidget);
        delete toasts->content();
        try {
            tt::waitFor(secrets->removeValue(QStringLiteral("parlo_auth_session")));
        } catch (...) {
        }
    }

    // Waits up to ten seconds for the auth controller to have read the stored session, then signs
    // up a new user with a random address so runs never collide. It stores the returned session
    // id, token and expiry, and builds the backend bloc on that signed-in controller.
    void signIn() {
        secrets = std::make_unique<tamber::SecureKeyValueStore>(
            QStringLiteral("parlo_details_page_test_") +
            QUuid::createUuid().toString(QUuid::Id128));
        authBloc = tamber::TamberAuthBloc::create(
            QUrl(server.baseUrl() + QStringLiteral("/auth")), *secrets);
        auth = &authBloc->apiController();
        if (!tt::waitUntil(
                auth->sessionSubject(), [](const auto& state) { return state.has_value(); },
                std::chrono::seconds(10))) {
            throw std::runtime_error("the stored session was never read (Secret Service?)");
        }
        const QString email = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@x.de");
        const auto response = tt::waitFor(auth->api().v1UserSignUpEmailPost(
            {QStringLiteral("Ann"), email, QStringLiteral("correct horse")}));
        // A response without a body means sign-up did not succeed, and nothing after this could
        // work without a session.
        if (!response.body) {
            throw std::runtime_error("sign-up at the devserver failed");
        }
        tt::waitFor(auth->setSession(
            {response.body->sessionId, response.body->token, response.body->expiresAt}));
        backend = tt::waitFor(ParloBackendBloc::create(*auth, QUrl(server.baseUrl())));
    }

    // A waiting recording of 1500 ms from 3 March 2025, 14:05, with a FLAC file of silence.
    void insertRecording() {
        // The same generated id serves as the local id and, through CloudRecordingId, as the cloud
        // id; the row belongs to the rig's session.
        const RecordingId id = RecordingId::generate();
        RecordingsTableCompanion row = RecordingsTableCompanion::insert(
            CloudRecordingId(id.id()), session.id, QStringLiteral("m1"),
            QStringLiteral("Guten Morgen"), RecordingStatus::waiting, RecordingFileType::flac,
            Ms(1500), id);
        // A fixed creation time makes the info label and the suggested download name predictable.
        row.createdAt = QDateTime(QDate(2025, 3, 3), QTime(14, 5));
        tt::waitFor(database.recordingsDao().insertRecording(std::move(row)));
        // Reading the row back gives the stored Recording that the tests later use for its id and
        // file reference.
        recording = *tt::waitFor(database.recordingsDao().getRecording(id));
        tt::waitFor(files.createDirectory());
        // The path comes from the row's file reference, so the file lands where the file store
        // expects this recording's audio.
        audioPath =
            tt::waitFor(files.getRecordingPath(RecordingExtension::fileReference(recording)));
        auto writer = AudioFileWriter::open(audioPath, AudioEncoder::flac, 16000, 1);
        // 48000 zero bytes are 24000 samples at two bytes each, which at 16000 Hz and one channel
        // last 1.5 s, matching the row's 1500 ms; the player shows that as 0:00:01.
        writer->write(QByteArray(16000 * 2 * 3 / 2, '\0'));
        // close returns an error text, which is empty on success.
        if (!writer->close().isEmpty()) {
            throw std::runtime_error("the FLAC file could not be written");
        }
    }

    // Writes a change with only id and status set, so the row is published again without its text
    // changing; the transcript test uses this as one more republished row.
    void setStatus(RecordingStatus status) {
        RecordingsTableCompanion change;
        change.id = recording.id;
        change.status = status;
        tt::waitFor(database.recordingsDao().updateRecording(change));
    }

    // Queries the database file through the sqlite tool rather than the DAO, so checks see what
    // reached the file; the output is trimmed of surrounding whitespace.
    QString sql(const QString& command) {
        return tt::runSqlite(dir.filePath(QStringLiteral("app.sqlite")), command).trimmed();
    }
    // Reads one column of the test recording's row; for example, status gives waiting before a
    // submission and submitted after it.
    QString rowColumn(const QString& column) {
        return sql(QStringLiteral("SELECT %1 FROM recordings WHERE id = '%2';")
                       .arg(column, recording.id.id()));
    }

    // Null whenever the current signed-in page is not the details page, which tests use to see
    // that the page has been left.
    RecordingDetailsPage* page() const {
        return qobject_cast<RecordingDetailsPage*>(pages->currentPage());
    }
    // Null both before the details page is open and while its recording is still loading.
    RecordingDetailsContent* content() const { return page() ? page()->content() : nullptr; }
    template <typename T>
    T* find(const QString& name) const {
        return page() ? page()->findChild<T*>(name) : nullptr;
    }
    // False when the widget is missing, so a removed widget and a hidden one read the same here.
    bool visible(const QString& name) const {
        auto* widget = find<QWidget>(name);
        return widget && widget->isVisible();
    }

    // Opens the page from the history, as a history tile does.
    void openFromHistory() {
        // Going through history first makes history the state that back and done return to; the
        // load is started without waiting for it, as a tile would.
        navigation->changeState(NavigationState::history);
        navigation->changeState(NavigationState::recordingDetails);
        tamber::unawaited(details->loadRecording(recording.id));
    }
    bool waitForContent() {
        // Waits up to five seconds for the content to exist and be shown.
        return QTest::qWaitFor([this] { return content() && content()->isVisible(); }, 5000);
    }
    AudioPlayerWidget* player() const {
        // Takes the first player widget found anywhere below the page, whatever its name.
        return page() ? page()->findChild<AudioPlayerWidget*>() : nullptr;
    }
};

// Clicks the centre of the widget after checking that it exists and is visible. A failed check
// records the failure and returns from this helper only.
void click(QWidget* widget) {
    QVERIFY2(widget, "nothing to click");
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + " is not visible"));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace

// Each test builds its own rig, so devserver, database, settings and window start fresh for every
// test function and data row.
class RecordingDetailsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, separated by the organization name. The
    // components are initialized once before any widget is built, and the German date locale
    // produces the month name in the info label.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloDetailsPageTests"));
        tamber::initializeComponents();
        tamber::setDefaultDateLocale(QLocale(QLocale::German, QLocale::Germany));
    }

    // The position is cut to whole seconds, so 750 ms shows 0:00:00 and 1500 ms shows 0:00:01.
    // With only a position the text ends in the separator; with only a duration it shows just the
    // duration. The slider value is position over duration (1 of 1000 gives 0.001, 750 of 1500
    // gives 0.5) and is 0 when either is unknown and also when the position equals the duration.
    void timeTextAndSliderFollowPositionAndDuration_data() {
        QTest::addColumn<std::optional<Ms>>("position");
        QTest::addColumn<std::optional<Ms>>("duration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("slider");
        const std::optional<Ms> unknown;
        QTest::newRow("neither known") << unknown << unknown << "" << 0.0;
        QTest::newRow("only duration") << unknown << std::optional(Ms(7400)) << "0:00:07" << 0.0;
        QTest::newRow("only position") << std::optional(Ms(2000)) << unknown << "0:00:02 / " << 0.0;
        QTest::newRow("at the start")
            << std::optional(Ms(0)) << std::optional(Ms(1500)) << "0:00:00 / 0:00:01" << 0.0;
        QTest::newRow("first millisecond")
            << std::optional(Ms(1)) << std::optional(Ms(1000)) << "0:00:00 / 0:00:01" << 0.001;
        QTest::newRow("half way") << std::optional(Ms(750)) << std::optional(Ms(1500))
                                  << "0:00:00 / 0:00:01" << 0.5;
        QTest::newRow("at the end")
            << std::optional(Ms(1500)) << std::optional(Ms(1500)) << "0:00:01 / 0:00:01" << 0.0;
        // 3723999 ms is 1 h 2 min 3.999 s, cut to 1:02:03; 36000000 ms is exactly 10 h, showing
        // that the hour field is not padded.
        QTest::newRow("hours, two-digit minutes and seconds")
            << std::optional(Ms(3723999)) << std::optional(Ms(36000000)) << "1:02:03 / 10:00:00"
            << 3723999.0 / 36000000.0;
    }
    // Both helpers are free functions, so this test needs no rig or player.
    void timeTextAndSliderFollowPositionAndDuration() {
        QFETCH(std::optional<Ms>, position);
        QFETCH(std::optional<Ms>, duration);
        QFETCH(QString, text);
        QFETCH(double, slider);
        QCOMPARE(playerTimeText(position, duration), text);
        QCOMPARE(playerSliderValue(position, duration), slider);
    }

    // 0.3337 of 1500 ms is 500.55 ms, which the seek target rounds to 501; without a duration
    // there is no target.
    void sliderSeeksOnlyWithAKnownDuration() {
        QCOMPARE(playerSeekTarget(0.5, std::nullopt), std::nullopt);
        QCOMPARE(playerSeekTarget(0.3337, Ms(1500)), std::optional(Ms(501)));

        // Nothing loaded: the control shows nothing and moving the slider asks nothing.
        ParloAudioPlayer empty;
        AudioPlayerWidget idle(empty);
        idle.show();
        // Short waits give the widget time to handle queued updates before its state is read.
        QTest::qWait(50);
        QCOMPARE(idle.timeLabel()->text(), QString());
        idle.seekTo(0.5);
        QTest::qWait(50);
        QCOMPARE(idle.position(), std::nullopt);
        QCOMPARE(idle.slider()->value(), 0);

        // A loaded file: the control reads the duration, and the slider seeks the player.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.flac"));
        auto writer = AudioFileWriter::open(path, AudioEncoder::flac, 16000, 1);
        // 96000 zero bytes of 16-bit mono audio at 16000 Hz make 3 s, hence 0:00:03 in the label.
        writer->write(QByteArray(16000 * 2 * 3, '\0'));
        QCOMPARE(writer->close(), QString());
        ParloAudioPlayer player;
        player.setReleaseMode(ReleaseMode::stop);
        tt::waitFor(player.setSourceDeviceFile(path, QStringLiteral("audio/flac")));
        AudioPlayerWidget control(player);
        control.show();
        QTRY_COMPARE(control.timeLabel()->text(), QStringLiteral("0:00:00 / 0:00:03"));
        // A click in the middle of the slider should seek to about half of 3000 ms; the window of
        // 1200 to 1800 ms and the 60-step tolerance absorb slider margins and rounding.
        QTest::mouseClick(control.slider(), Qt::LeftButton, {},
                          QPoint(control.slider()->width() / 2, control.slider()->height() / 2));
        QTRY_VERIFY(player.position() && *player.position() > Ms(1200) &&
                    *player.position() < Ms(1800));
        // About 1.5 s, cut to whole seconds, reads 0:00:01.
        QCOMPARE(control.timeLabel()->text(), QStringLiteral("0:00:01 / 0:00:03"));
        QVERIFY(std::abs(control.slider()->value() - AudioPlayerWidget::kSliderSteps / 2) < 60);

        // Play and pause follow the button and show the matching symbol.
        click(control.playButton());
        QTRY_COMPARE(control.state(), PlayerState::playing);
        QCOMPARE(player.state(), PlayerState::playing);
        // The tooltip names the action the button now offers: pause while playing, play while
        // paused.
        QCOMPARE(control.playButton()->toolTip(), QStringLiteral("Pause"));
        click(control.playButton());
        QTRY_COMPARE(control.state(), PlayerState::paused);
        QCOMPARE(player.state(), PlayerState::paused);
        QCOMPARE(control.playButton()->toolTip(), QStringLiteral("Abspielen"));
    }

    // Opening the details state without loading anything leaves the page on its progress
    // indicator.
    void showsProgressUntilTheRecordingIsLoaded() {
        DetailsRig rig;
        rig.navigation->changeState(NavigationState::recordingDetails);
        QTRY_VERIFY(rig.page());
        QTRY_VERIFY(rig.visible(QStringLiteral("recordingLoadingIndicator")));
        // A row that does not exist leaves the page waiting.
        try {
            // Loading an id that has no row fails; the error is swallowed because only the page's
            // reaction matters here.
            tt::waitFor(rig.details->loadRecording(RecordingId::generate()));
        } catch (const std::exception&) {
        }
        QTest::qWait(50);
        QVERIFY(!rig.content());
        QVERIFY(rig.visible(QStringLiteral("recordingLoadingIndicator")));

        // Loading the real row replaces the indicator with the content, and the indicator is then
        // gone rather than hidden.
        tamber::unawaited(rig.details->loadRecording(rig.recording.id));
        QVERIFY(rig.waitForContent());
        QVERIFY(!rig.find<QWidget>(QStringLiteral("recordingLoadingIndicator")));
        // The label joins the creation time, formatted in the German locale, with the stored
        // duration in milliseconds.
        QCOMPARE(rig.find<QLabel>(QStringLiteral("recordingInfo"))->text(),
                 QStringLiteral("Erstellt am 03. März 2025, 14:05, Dauer: 1500 ms"));
        QCOMPARE(rig.content()->transcript()->text(), QStringLiteral("Guten Morgen"));
        QVERIFY(rig.visible(QStringLiteral("submitButton")));
        QTRY_VERIFY(rig.player() && rig.player()->isVisible());
        QTRY_COMPARE(rig.player()->timeLabel()->text(), QStringLiteral("0:00:00 / 0:00:01"));

        // The download offers the file under its suggested name.
        auto* download = rig.find<QWidget>(QStringLiteral("downloadAction"));
        // An empty size would leave no centre to click.
        QVERIFY(download && !download->size().isEmpty());
        click(download);
        QFileDialog* dialog = nullptr;
        // The test goes on after the click while the dialog is shown, so it polls for the dialog
        // among the window's children.
        QTRY_VERIFY((dialog = rig.window.findChild<QFileDialog*>()) && dialog->isVisible());
        // The suggested name is a fixed prefix, the creation day, the recording id and the flac
        // extension.
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 QStringLiteral("parlo-recording-2025-03-03-") + rig.recording.id.id() +
                     QStringLiteral(".flac"));
        dialog->reject();
    }

    void transcriptKeepsTheUsersTypingWhenTheRowIsRepublished() {
        DetailsRig rig;
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        // Typing goes straight into the transcript's editor, so caret and focus can be checked
        // after rows come back.
        QTextEdit* editor = rig.content()->transcript()->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" allerseits"));
        // The edit is written and comes back through the row stream...
        QTRY_COMPARE(rig.rowColumn(QStringLiteral("edited_text")),
                     QStringLiteral("Guten Morgen allerseits"));
        // The controller's copy of the row must show the saved text before typing resumes, so the
        // next republished row already carries the first edit.
        RecordingDetailsController* controller = rig.details->controller().value();
        QTRY_COMPARE(controller->recording().value().editedText,
                     std::optional(QStringLiteral("Guten Morgen allerseits")));
        // ...while the user goes on typing in the middle: neither text nor caret jump.
        QTextCursor cursor = editor->textCursor();
        // Position 5 is right after the first word; typing the eight characters of " Tag und"
        // moves the caret to 13, which is checked once the next row has arrived.
        cursor.setPosition(5);
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, QStringLiteral(" Tag und"));
        rig.setStatus(RecordingStatus::waiting);  // one more republished row
        QTRY_COMPARE(rig.rowColumn(QStringLiteral("edited_text")),
                     QStringLiteral("Guten Tag und Morgen allerseits"));
        // A short wait lets the republished row reach the page before text, caret and focus are
        // read.
        QTest::qWait(100);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Guten Tag und Morgen allerseits"));
        QCOMPARE(editor->textCursor().position(), 13);
        QVERIFY(editor->hasFocus());
    }

    void doneAfterSubmittingGoesBackAndClears() {
        DetailsRig rig;
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        click(rig.find<QWidget>(QStringLiteral("submitButton")));
        QTRY_VERIFY(rig.visible(QStringLiteral("doneButton")));
        QCOMPARE(rig.find<QLabel>(QStringLiteral("submittedMessage"))->text(),
                 QStringLiteral("Die Aufnahme wurde erfolgreich fürs Training eingereicht."));
        QCOMPARE(rig.find<QAbstractButton>(QStringLiteral("doneButton"))->text(),
                 QStringLiteral("Fertig"));
        QTRY_COMPARE(rig.rowColumn(QStringLiteral("status")), QStringLiteral("submitted"));
        // The devserver records each submission it accepts, so exactly one means the click sent
        // one request.
        QCOMPARE(rig.server.service().submissions().size(), 1);
        // The confirmation stays after the row has turned submitted.
        QTest::qWait(100);
        QVERIFY(rig.visible(QStringLiteral("doneButton")));

        // Done returns to the state the page was opened from and drops the controller, while the
        // window stays open.
        click(rig.find<QWidget>(QStringLiteral("doneButton")));
        QTRY_VERIFY(!rig.page());
        QCOMPARE(rig.navigation->state().value(), NavigationState::history);
        QCOMPARE(rig.details->controller().value(), nullptr);
        QVERIFY(rig.window.isVisible());

        // Opened again, the section shows the decision and offers nothing to send.
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        QTRY_VERIFY(rig.visible(QStringLiteral("trainingSubmittedTile")));
        // With the row submitted, the section shows its tile and has no submit button at all.
        QVERIFY(!rig.find<QWidget>(QStringLiteral("submitButton")));
    }

    void failedSubmissionOffersRetry() {
        DetailsRig rig;
        // Every call to the training endpoint is answered with 503, without delay, until the
        // faults are cleared.
        rig.server.faults().add({QStringLiteral("/main/v1/submit_for_training"), {}, 503, 0ms});
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        click(rig.find<QWidget>(QStringLiteral("submitButton")));
        QTRY_VERIFY(rig.visible(QStringLiteral("retryButton")));
        QVERIFY(rig.visible(QStringLiteral("submitErrorAlert")));
        // The controller keeps the error text, and the alert must show that text in one of its
        // labels.
        const auto errorText = rig.details->controller().value()->submission().errorText().value();
        QVERIFY(errorText && !errorText->isEmpty());
        bool detailShown = false;
        for (auto* label :
             rig.find<QWidget>(QStringLiteral("submitErrorAlert"))->findChildren<QLabel*>()) {
            detailShown = detailShown || label->text() == *errorText;
        }
        QVERIFY2(detailShown, "the alert does not show the error's text");
        // A failed submission leaves the row waiting, so a retry is still possible.
        QCOMPARE(rig.rowColumn(QStringLiteral("status")), QStringLiteral("waiting"));

        // Clearing the faults lets the retry reach the endpoint and succeed.
        rig.server.faults().clear();
        click(rig.find<QWidget>(QStringLiteral("retryButton")));
        QTRY_VERIFY(rig.visible(QStringLiteral("doneButton")));
        QTRY_COMPARE(rig.rowColumn(QStringLiteral("status")), QStringLiteral("submitted"));
    }

    void missingFileShowsAToastThatStaysReadableInTheSmallWindow() {
        DetailsRig rig;
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        // The audio file is removed after the page has loaded, so the failure only shows once
        // submitting needs the file.
        QVERIFY(QFile::remove(rig.audioPath));
        click(rig.find<QWidget>(QStringLiteral("submitButton")));
        QTRY_COMPARE(rig.toasts->toasts().size(), 1);
        tamber::Toast* toast = rig.toasts->toasts().first();
        QCOMPARE(toast->title(), QStringLiteral("Aufzeichnungsdatei nicht gefunden."));
        // The toast stays until it is closed, so it is still there after the page is left.
        QVERIFY(!toast->closesItself());
        QTRY_VERIFY(rig.visible(QStringLiteral("retryButton")));

        // Back home in the small layout, the toast still fits the window and can be closed.
        auto changes = AppSettingsChanges{};
        // Switching to the small home layout before leaving decides which window size the home
        // page gets.
        changes.homePageType = HomePageType::small;
        tt::waitFor(
            rig.settings.updateAppSettings(rig.settings.settings().value()->copyWith(changes)));
        click(rig.page()->container()->header()->homeControl());
        QTRY_VERIFY(!rig.page());
        // The rig's navigation bloc was given an empty WindowResizer, so the test resizes the
        // window itself, to 320 by 120 for the small home page.
        rig.window.resize(windowSizeFor(NavigationState::home, HomePageType::small));
        QTRY_COMPARE(rig.window.size(), QSize(320, 120));
        QTest::qWait(50);
        QCOMPARE(rig.toasts->toasts().size(), 1);
        // Setting PARLO_E2E_SCREENSHOTS to a folder saves a picture of this state; without it
        // nothing is written.
        const QString folder = qEnvironmentVariable("PARLO_E2E_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QVERIFY(rig.window.grab().save(
                QDir(folder).filePath(QStringLiteral("details-toast-small.png"))));
        }
        // The toast's top-left corner is mapped into window coordinates; if the toast sticks out,
        // the failure message prints its rectangle.
        const QRect inWindow(toast->mapTo(&rig.window, QPoint(0, 0)), toast->size());
        QVERIFY2(rig.window.rect().contains(inWindow),
                 qPrintable(QStringLiteral("toast at %1,%2 %3x%4")
                                .arg(inWindow.x())
                                .arg(inWindow.y())
                                .arg(inWindow.width())
                                .arg(inWindow.height())));
        // Closing the toast through its own control removes it from the area.
        click(toast->closeControl());
        QTRY_VERIFY(rig.toasts->toasts().isEmpty());
    }

    void leavingStopsPlaybackWritesTheEditAndClears_data() {
        // Each row leaves the page by a different control: the page's own back control or one of
        // four header controls.
        QTest::addColumn<QString>("way");
        QTest::newRow("back") << "back";
        QTest::newRow("header logo") << "home";
        QTest::newRow("header settings") << "settings";
        QTest::newRow("header feedback") << "feedback";
        QTest::newRow("header account") << "account";
    }
    void leavingStopsPlaybackWritesTheEditAndClears() {
        QFETCH(QString, way);
        DetailsRig rig;
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        QTRY_VERIFY(rig.player() && rig.player()->isVisible());
        // Held in a QPointer because the player may be deleted along with the controller when the
        // page goes; the later check accepts a deleted player as well as one that is not playing.
        QPointer<ParloAudioPlayer> player = rig.details->controller().value()->player().value();
        QVERIFY(player);
        click(rig.player()->playButton());
        QTRY_COMPARE(player->state(), PlayerState::playing);
        // An edit still waiting for its save when the page goes.
        QTextEdit* editor = rig.content()->transcript()->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        // This character is typed just before leaving, so the later check of the row shows that
        // leaving writes the pending edit.
        QTest::keyClicks(editor, QStringLiteral("!"));

        auto* header = rig.page()->container()->header();
        // The back control sits in the inner page's header and the others in the app header; the
        // feedback button is cast so all branches share one type.
        QWidget* control = way == "back" ? rig.page()->container()->page()->header()->backControl()
                           : way == "home"     ? header->homeControl()
                           : way == "settings" ? header->settingsControl()
                           : way == "feedback" ? static_cast<QWidget*>(header->feedbackButton())
                                               : header->accountButton();
        click(control);
        QTRY_VERIFY(!rig.page());
        QCOMPARE(rig.details->controller().value(), nullptr);
        QVERIFY(!player || player->state() != PlayerState::playing);
        QTRY_COMPARE(rig.rowColumn(QStringLiteral("edited_text")), QStringLiteral("Guten Morgen!"));
        // Only back has a known target: the history the page was opened from.
        if (way == "back") {
            QCOMPARE(rig.navigation->state().value(), NavigationState::history);
        }
    }

    void screenshotsOfEachTrainingState_data() {
        // Six training states in light and dark give twelve rows, named like "error dark".
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            for (const char* state :
                 {"initial", "loading", "success", "error", "submitted", "cancelled"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(
                    QLatin1String(state), dark ? QStringLiteral("dark") : QStringLiteral("light"))))
                    << QString::fromLatin1(state) << dark;
            }
        }
    }
    void screenshotsOfEachTrainingState() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        DetailsRig rig;
        AppSettingsChanges theme;
        theme.themeMode = dark ? AppThemeMode::dark : AppThemeMode::light;
        tt::waitFor(
            rig.settings.updateAppSettings(rig.settings.settings().value()->copyWith(theme)));
        // Submitted and cancelled rows are prepared in the database before opening, so the page
        // opens straight into their tiles.
        if (state == "submitted" || state == "cancelled") {
            rig.setStatus(state == "submitted" ? RecordingStatus::submitted
                                               : RecordingStatus::cancelled);
        }
        if (state == "error") {
            // A 503 answer turns the submission into the error state.
            rig.server.faults().add({QStringLiteral("/main/v1/submit_for_training"), {}, 503, 0ms});
        }
        if (state == "loading") {
            // No status but a 3000 ms delay keeps the request pending, so the submitting indicator
            // stays long enough to be checked.
            rig.server.faults().add(
                {QStringLiteral("/main/v1/submit_for_training"), {}, {}, 3000ms});
        }
        rig.openFromHistory();
        QVERIFY(rig.waitForContent());
        QTRY_VERIFY(rig.player() && rig.player()->isVisible());
        // Maps each state to the widget the test expects to find visible in it.
        const QHash<QString, QString> shownWidget{{"initial", "submitButton"},
                                                  {"loading", "submittingIndicator"},
                                                  {"success", "doneButton"},
                                                  {"error", "retryButton"},
                                                  {"submitted", "trainingSubmittedTile"},
                                                  {"cancelled", "trainingCancelledTile"}};
        // Only these three states come from clicking submit; the others follow from the row's
        // status or from doing nothing.
        if (state == "loading" || state == "success" || state == "error") {
            click(rig.find<QWidget>(QStringLiteral("submitButton")));
        }
        QTRY_VERIFY(rig.visible(shownWidget.value(state)));
        // The submit button exists in the initial state only and is removed, not merely hidden, in
        // every other state.
        QCOMPARE(rig.find<QWidget>(QStringLiteral("submitButton")) != nullptr, state == "initial");
        const QString folder = qEnvironmentVariable("PARLO_E2E_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // The section sits below the transcript: scroll it into view.
            auto* scroll = rig.page()->container()->page()->scrollArea();
            scroll->ensureWidgetVisible(rig.find<QWidget>(shownWidget.value(state)));
            QTest::qWait(400);  // the page fades in
            const QString name =
                QStringLiteral("details-%1-%2.png")
                    .arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // Files are named by state and theme, such as details-error-dark.png.
            QVERIFY(rig.window.grab().save(QDir(folder).filePath(name)));
        }
    }
};

QTEST_MAIN(RecordingDetailsPageTest)
#include "recording_details_page_test.moc"
