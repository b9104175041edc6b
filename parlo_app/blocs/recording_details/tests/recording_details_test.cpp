/*
 * Tests the details bloc, controller and training submission end to end. Each test builds a Rig
 * with a temporary SQLite file, a recordings folder and a devserver sign-in, opens a recording
 * through the bloc, and checks the database, the files, the devserver's submissions and the
 * published subjects. The Rig's writeCounter counts table-change notifications that name
 * recordings, so tests can assert how many writes a step caused. Injected faults and an SQLite
 * trigger make the upload or the row update fail on purpose. QTRY and waitUntil run the event loop
 * until results that arrive later are there.
 */
#include "parlo_app/blocs/recording_details/recording_details_bloc.h"
#include "parlo_app/blocs/recording_details/recording_details_controller.h"

#include "devserver/dev_server.h"
#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "parlo_server/tests/devserver_sign_in.h"
#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_utils/async/uncaught_error.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/testing/sqlite_tool.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

using namespace parlo;
using namespace std::chrono_literals;

// Registered so the data-driven file-name test can carry RecordingFileType in a QTest column.
Q_DECLARE_METATYPE(parlo::RecordingFileType)

namespace {

using State = SubmitForTrainingModalState;

// A user signed up at the devserver, its session on the real Secret Service.

// A signed-in run on real files (SQLite file, recordings folder) against the devserver.
struct Rig {
    // Declared first because members are built in declaration order and databaseFile and files use
    // its path.
    QTemporaryDir dir;
    QString databaseFile = dir.filePath(QStringLiteral("app.sqlite"));
    // A unique_ptr so a test can destroy the database on its own, closing the connection.
    std::unique_ptr<AppDatabase> database =
        std::make_unique<AppDatabase>(DbUtils::openDatabaseFile(databaseFile));
    // The session that the inserted recordings refer to through session.id.
    AppSession session = tamber::testing::waitFor(database->appSessionsDao().insertAppSession());
    // Rooted at the temporary dir, so recording files sit beside the SQLite file and vanish with
    // it.
    RecordingFileStore files{
        std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()})};
    devserver::DevServer server;
    parlo::testing::DevServerSignIn signedIn;
    // Built in start() because it needs the signed-in backend; tests reset it to close the
    // controller.
    std::unique_ptr<RecordingDetailsBloc> bloc;
    int recordingWrites = 0;
    tamber::Subscription writeCounter;

    // Returns false so each test can QVERIFY it; the sign-in comes before the bloc, which needs
    // its backend.
    bool start() {
        if (!server.listen()) {
            qWarning("the devserver does not listen");
            return false;
        }
        signedIn = parlo::testing::signInAtDevServer(server);
        if (!signedIn.backend) {
            return false;
        }
        // The recordings folder must exist before addRecording() writes files into it.
        tamber::testing::waitFor(files.createDirectory());
        bloc = std::make_unique<RecordingDetailsBloc>(*database, *signedIn.backend, files);
        // One notification counts once when its table set holds recordings, however many rows it
        // touched.
        writeCounter = database->connection()->onTablesChanged([this](const QSet<QString>& t) {
            recordingWrites += t.contains(QStringLiteral("recordings")) ? 1 : 0;
        });
        return true;
    }

    // A stored dictation with a real FLAC file of half a second of silence.
    Recording addRecording(RecordingFileType type = RecordingFileType::flac,
                           std::optional<QDateTime> createdAt = std::nullopt) {
        // The cloud id starts as the local id; a finished submission replaces it with the training
        // id.
        const RecordingId id = RecordingId::generate();
        auto companion = RecordingsTableCompanion::insert(
            CloudRecordingId(id.id()), session.id, QStringLiteral("m1"),
            QStringLiteral("Hallo Welt"), RecordingStatus::waiting, type, 500ms, id);
        // Lets the file-name test place the recording just after midnight local time.
        if (createdAt) {
            companion.createdAt = *createdAt;
        }
        Recording row =
            tamber::testing::waitFor(database->recordingsDao().insertRecording(companion));
        RecordingFileReference reference{id, type};
        const QString path = tamber::testing::waitFor(files.getRecordingPath(reference));
        // Always FLAC-encoded, also for the wav and aacLc rows; the file-name test never reads
        // those files.
        auto writer = AudioFileWriter::open(path, AudioEncoder::flac, 16000, 1);
        writer->write(QByteArray(16000, '\0'));
        writer->close();
        return row;
    }

    std::optional<Recording> row(const RecordingId& id) {
        return tamber::testing::waitFor(database->recordingsDao().getRecording(id));
    }
    QByteArray fileBytes(const Recording& recording) {
        return tamber::testing::waitFor(
            files.readFileBinary(RecordingExtension::fileReference(recording)));
    }

    // Waiting for the load means the controller is published; the reference holds until the next
    // load or clearData().
    RecordingDetailsController& open(const RecordingId& id) {
        tamber::testing::waitFor(bloc->loadRecording(id));
        return *bloc->controller().value();
    }
    const QList<devserver::DevSubmission>& submissions() { return server.service().submissions(); }
    // Registered in faults(), it makes the upload path answer with `status` until the faults are
    // cleared.
    devserver::Fault uploadFault(int status) {
        devserver::Fault fault;
        fault.path = QStringLiteral("/main/v1/submit_for_training");
        fault.status = status;
        return fault;
    }
};

}  // namespace

class RecordingDetailsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests; QStandardPaths test mode keeps the downloads folder away from
    // the user's own.
    void initTestCase() {
        // East of UTC, so a recording made just after midnight has another date in UTC.
        qputenv("TZ", "Europe/Berlin");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_recording_details_test"));
        // Keeps the save dialog a Qt widget, so savedFileIsByteIdentical can find it as a child
        // and accept it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The tool adds and drops triggers and reads the file after the app's connection has
        // closed.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(),
                 "the sqlite3 tool is required");
    }

    // Keystrokes 100 ms apart: one write, 250 ms after the last, with the last text and
    // nothing else changed.
    void typingSavesOnceAfterTheLastChange() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording before = rig.addRecording();
        RecordingDetailsController& controller = rig.open(before.id);
        QCOMPARE(controller.text(), QStringLiteral("Hallo Welt"));
        // Writes before typing are excluded, so the count covers only the typed text.
        const int writesBefore = rig.recordingWrites;

        const QStringList keystrokes{"H", "Ha", "Hal", "Hall", "Hallo"};
        int typed = 0;
        // Driven from the event loop, so the controller's save timer runs between keystrokes.
        QTimer typist;
        typist.setInterval(100ms);
        connect(&typist, &QTimer::timeout, this, [&] {
            controller.onTextChanged(keystrokes[typed++]);
            if (typed == keystrokes.size()) {
                typist.stop();
            }
        });
        typist.start();
        // Waits until the saved text returns through the row stream, so the write has reached the
        // database.
        QVERIFY(tamber::testing::waitUntil(controller.recording(), [](const Recording& row) {
            return row.editedText == std::optional<QString>(QStringLiteral("Hallo"));
        }));
        QCOMPARE(typed, keystrokes.size());
        // Five changes 100 ms apart keep restarting the 250 ms timer: the last at 500 ms gives one
        // write at about 750 ms.
        QCOMPARE(rig.recordingWrites - writesBefore, 1);

        Recording after = *rig.row(before.id);  // also runs after anything still queued
        QCOMPARE(rig.recordingWrites - writesBefore, 1);
        // Only editedText and updatedAt may differ; resetting them makes the comparison cover
        // every other column.
        after.editedText = before.editedText;
        after.updatedAt = before.updatedAt;
        QCOMPARE(after, before);
        rig.bloc->clearData();  // nothing pending: no further write
        rig.row(before.id);
        QCOMPARE(rig.recordingWrites - writesBefore, 1);
    }

    // Leaving the page, and the signed-in core going with its database, write the edit
    // at once instead of dropping the save that was still waiting.
    void closingWritesThePendingEditAtOnce() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        rig.open(recording.id).onTextChanged(QStringLiteral("Verlassen"));
        // Well inside the 250 ms, so the write comes from close() and not from the timer.
        rig.bloc->clearData();
        QVERIFY(!rig.bloc->controller().value());
        QCOMPARE(rig.row(recording.id)->editedText,
                 std::optional<QString>(QStringLiteral("Verlassen")));

        rig.open(recording.id).onTextChanged(QStringLiteral("Beendet"));
        // Destroying the bloc closes the controller; the database goes straight after, so the
        // write must already be queued.
        rig.bloc.reset();
        rig.database.reset();  // closes the connection, as quitting does
        // Read through the sqlite3 tool because the app's connection is gone; one row, so the
        // output is just the text.
        QCOMPARE(tamber::testing::runSqlite(rig.databaseFile,
                                            QStringLiteral("SELECT edited_text FROM recordings;"))
                     .trimmed(),
                 QStringLiteral("Beendet"));
    }

    void submittingRightAfterTypingSendsTheNewText() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        RecordingDetailsController& controller = rig.open(recording.id);
        controller.onTextChanged(QStringLiteral("Hallo Welt!"));
        // Called at once, before the 250 ms save fires; beforeSubmit writes the edit before the
        // row is read.
        tamber::testing::waitFor(controller.submission().submitForTraining());

        QCOMPARE(controller.submission().state().value(), State::success);
        QCOMPARE(rig.submissions().size(), 1);
        const devserver::DevSubmission& sent = rig.submissions().first();
        // The upload carries the edit just typed, with the generated text unchanged.
        QCOMPARE(sent.userEditedText, std::optional<QString>(QStringLiteral("Hallo Welt!")));
        QCOMPARE(sent.generatedText, QStringLiteral("Hallo Welt"));
        QCOMPARE(sent.model, QStringLiteral("m1"));
        QCOMPARE(sent.contentType, QByteArray("audio/flac"));
        QCOMPARE(sent.fileName, QStringLiteral("recording.flac"));
        QCOMPARE(sent.audio, rig.fileBytes(recording));
        const Recording stored = *rig.row(recording.id);
        QCOMPARE(stored.status, RecordingStatus::submitted);
        // The row now holds the devserver's training id in place of the local id it started with.
        QCOMPARE(stored.cloudRecordingId, CloudRecordingId(sent.trainingId));
        // The row stream brings the change to the open controller too.
        QVERIFY(tamber::testing::waitUntil(controller.recording(), [](const Recording& row) {
            return row.status == RecordingStatus::submitted;
        }));
    }

    void failedUploadShowsTheErrorAndRetrySends() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        SubmitForTrainingModal& submission = rig.open(recording.id).submission();
        QList<State> states;
        // The expected list starts with initial, so listen() delivers the current value first.
        const auto log = submission.state().listen([&](State s) { states.append(s); });
        // A 500 on the upload path makes the gateway call fail after the row and file were read.
        rig.server.faults().add(rig.uploadFault(500));

        tamber::testing::waitFor(submission.submitForTraining());
        QCOMPARE(submission.state().value(), State::error);
        QVERIFY2(submission.errorText().value().value_or(QString()).contains(QStringLiteral("500")),
                 qPrintable(submission.errorText().value().value_or(QStringLiteral("none"))));
        // The row is untouched, since markSubmitted never ran.
        QCOMPARE(rig.row(recording.id)->status, RecordingStatus::waiting);

        rig.server.faults().clear();
        tamber::testing::waitFor(submission.submitForTraining());
        QCOMPARE(submission.state().value(), State::success);
        // Only the retry is recorded by the devserver.
        QCOMPARE(rig.submissions().size(), 1);
        QCOMPARE(rig.row(recording.id)->status, RecordingStatus::submitted);
        // QTRY because listeners may get the last state after the awaited task has ended.
        QTRY_COMPARE(states, (QList<State>{State::initial, State::loading, State::error,
                                           State::loading, State::success}));
    }

    // The backend already holds the recording when marking the row fails: a retry stores
    // the training id it got and uploads nothing.
    void retryAfterAFailedRowUpdateDoesNotUploadAgain() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        SubmitForTrainingModal& submission = rig.open(recording.id).submission();
        // A trigger that aborts every update lets the upload succeed while markSubmitted fails,
        // leaving the training id kept in the modal.
        tamber::testing::runSqlite(
            rig.databaseFile, QStringLiteral("CREATE TRIGGER hold_rows BEFORE UPDATE ON recordings "
                                             "BEGIN SELECT RAISE(ABORT, 'rows are held'); END;"));

        tamber::testing::waitFor(submission.submitForTraining());
        QCOMPARE(submission.state().value(), State::error);
        // The trigger's message in errorText shows the failure came from the row update, not the
        // upload.
        QVERIFY(submission.errorText().value().value_or(QString()).contains(
            QStringLiteral("rows are held")));
        QCOMPARE(rig.submissions().size(), 1);
        QCOMPARE(rig.row(recording.id)->status, RecordingStatus::waiting);

        tamber::testing::runSqlite(rig.databaseFile, QStringLiteral("DROP TRIGGER hold_rows;"));
        // The retry reads and uploads nothing; it only marks the row with the kept training id.
        tamber::testing::waitFor(submission.submitForTraining());
        QCOMPARE(submission.state().value(), State::success);
        // Still one submission: the recording was not uploaded twice.
        QCOMPARE(rig.submissions().size(), 1);
        const Recording stored = *rig.row(recording.id);
        QCOMPARE(stored.status, RecordingStatus::submitted);
        QCOMPARE(stored.cloudRecordingId, CloudRecordingId(rig.submissions().first().trainingId));
    }

    void missingRowOrFileIsReportedAsAToast_data() {
        QTest::addColumn<bool>("deleteRow");
        QTest::addColumn<QString>("toast");
        // Deleting the file keeps the row, so reading the bytes fails; deleting the row makes
        // getRecording return none.
        QTest::newRow("file gone") << false << QStringLiteral("Aufzeichnungsdatei nicht gefunden.");
        QTest::newRow("row gone") << true << QStringLiteral("Aufzeichnung nicht gefunden.");
    }
    void missingRowOrFileIsReportedAsAToast() {
        QFETCH(bool, deleteRow);
        QFETCH(QString, toast);
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        RecordingDetailsController& controller = rig.open(recording.id);
        if (deleteRow) {
            RecordingsTableCompanion companion;
            companion.id = recording.id;
            // One deleted row shows the row existed before the submission.
            QCOMPARE(tamber::testing::waitFor(
                         rig.database->recordingsDao().deleteRecording(std::move(companion))),
                     1);
        } else {
            tamber::testing::waitFor(
                rig.files.deleteRecording(RecordingExtension::fileReference(recording)));
        }
        // Set up after the deletion, so only the submission's toast is counted.
        QSignalSpy toasts(&controller.submission(), &SubmitForTrainingModal::toastRequested);
        tamber::testing::waitFor(controller.submission().submitForTraining());
        QCOMPARE(controller.submission().state().value(), State::error);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), toast);
        // Missing row or file go only to the toast; errorText stays unset.
        QCOMPARE(controller.submission().errorText().value(), std::nullopt);
        // Nothing was uploaded in either case.
        QVERIFY(rig.submissions().isEmpty());
        // A deleted row leaves the page on its last state.
        QCOMPARE(controller.recording().value().id, recording.id);
    }

    // The history opens recordings without waiting: only the last one opened is shown.
    void onlyTheLatestLoadIsPublished() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording first = rig.addRecording();
        const Recording second = rig.addRecording();
        QList<std::optional<RecordingId>> published;
        const auto log = rig.bloc->controller().listen([&](RecordingDetailsController* c) {
            published.append(c ? std::optional(c->recordingId()) : std::nullopt);
        });

        // Both loads start before either is awaited, so the second overtakes the first.
        auto loadFirst = rig.bloc->loadRecording(first.id);
        auto loadSecond = rig.bloc->loadRecording(second.id);
        tamber::testing::waitFor(std::move(loadFirst));
        tamber::testing::waitFor(std::move(loadSecond));
        QCOMPARE(rig.bloc->controller().value()->recordingId(), second.id);
        QTRY_VERIFY(published.contains(std::optional(second.id)));
        // The overtaken controller was closed without ever being published.
        QVERIFY(!published.contains(std::optional(first.id)));
        // One controller child left shows the overtaken controller did not stay around.
        QCOMPARE(rig.bloc->findChildren<RecordingDetailsController*>().size(), 1);

        // Leaving the page while a load runs: nothing is published afterwards.
        auto loadAgain = rig.bloc->loadRecording(first.id);
        // Clearing while the load is suspended makes that load close its controller unseen.
        rig.bloc->clearData();
        tamber::testing::waitFor(std::move(loadAgain));
        QVERIFY(!rig.bloc->controller().value());
        // Runs pending deferred deletes, after which no controller child may remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(rig.bloc->findChildren<RecordingDetailsController*>().isEmpty());
    }

    void missingRowLeavesThePageLoading() {
        Rig rig;
        QVERIFY(rig.start());
        int uncaught = 0;
        // Counts errors escaping unawaited tasks; a missing row must not be reported as uncaught.
        tamber::setUncaughtErrorHandler([&](std::exception_ptr, const QString&) { ++uncaught; });
        tamber::testing::waitFor(rig.bloc->loadRecording(RecordingId::generate()));
        // Reset so later tests keep the default handler.
        tamber::setUncaughtErrorHandler({});
        QVERIFY(!rig.bloc->controller().value());
        QCOMPARE(uncaught, 0);
    }

    void suggestedFileNameHoldsDateIdAndExtension_data() {
        QTest::addColumn<RecordingFileType>("type");
        QTest::addColumn<QString>("extension");
        QTest::newRow("flac") << RecordingFileType::flac << QStringLiteral("flac");
        // aacLc files take the m4a extension.
        QTest::newRow("aacLc") << RecordingFileType::aacLc << QStringLiteral("m4a");
        QTest::newRow("wav") << RecordingFileType::wav << QStringLiteral("wav");
    }
    void suggestedFileNameHoldsDateIdAndExtension() {
        QFETCH(RecordingFileType, type);
        QFETCH(QString, extension);
        Rig rig;
        QVERIFY(rig.start());
        // 00:30 in the TZ set at start is the previous day in UTC; expecting 2025-03-03 shows the
        // name keeps the date as held.
        const QDateTime created(QDate(2025, 3, 3), QTime(0, 30), Qt::LocalTime);
        const Recording recording = rig.addRecording(type, created);
        QCOMPARE(rig.open(recording.id).suggestedFileName(),
                 QStringLiteral("parlo-recording-2025-03-03-") + recording.id.id() +
                     QLatin1Char('.') + extension);
    }

    // Through the save dialog: it suggests the name, and the chosen file gets the bytes as
    // they are.
    void savedFileIsByteIdentical() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        RecordingDetailsController& controller = rig.open(recording.id);
        QWidget page;
        // saveFile() returns at once and the dialog appears only after the file is read, hence the
        // QTRY.
        controller.saveFile(&page);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QFileDialog*>()) != nullptr);
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 controller.suggestedFileName());

        // A target inside the temporary dir keeps the export out of real folders.
        const QString target = rig.dir.filePath(QStringLiteral("exported.flac"));
        dialog->selectFile(target);
        // The connected lambda writes the file during accept(), so it can be read right after.
        static_cast<QDialog*>(dialog)->accept();  // what its save button does
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), rig.fileBytes(recording));
    }

    // The player of the file is loaded with "stop" at the end; leaving the page while it
    // plays disposes it.
    void leavingThePageDisposesThePlayingPlayer() {
        Rig rig;
        QVERIFY(rig.start());
        const Recording recording = rig.addRecording();
        RecordingDetailsController& controller = rig.open(recording.id);
        // The player is published once initialise() has loaded it, so the test waits for a
        // non-null value.
        QVERIFY(tamber::testing::waitUntil(controller.player(),
                                           [](ParloAudioPlayer* p) { return p != nullptr; }));
        QPointer<ParloAudioPlayer> player = controller.player().value();
        QCOMPARE(player->releaseMode(), ReleaseMode::stop);
        // Matches the half second of silence addRecording() writes.
        QCOMPARE(player->duration(), std::optional(500ms));
        tamber::testing::waitFor(player->resume());
        QCOMPARE(player->state(), PlayerState::playing);

        // Disposal is not awaited, yet the player already reports disposed and still exists.
        rig.bloc->clearData();
        QVERIFY(player);
        QCOMPARE(player->state(), PlayerState::disposed);
        // Running deferred deletes destroys the closed controller and with it the player it owns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!player);
    }
};

QTEST_MAIN(RecordingDetailsTest)
#include "recording_details_test.moc"
