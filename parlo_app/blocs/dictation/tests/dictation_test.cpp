/*
 * Qt Test cases that drive the dictation state holder through whole dictations and check what each
 * step leaves behind: the start and stop guards, the status stream, the stored history row, the
 * pasted text, the toasts and the audio files. Most tests build a DictationRig, whose scripted
 * microphone runs on a manual clock and whose held backend keeps every upload open until the test
 * answers or fails it, so timing is decided line by line. Two tests swap in the devserver over
 * loopback HTTP, and the last one uses the real recorder, a virtual microphone, espeak-ng and
 * paplay. Each test builds its own rig, so nothing carries over between them except the
 * application identity set in initTestCase.
 */
#include "parlo_app/blocs/dictation/tests/dictation_test_support.h"
#include "parlo_server/tests/devserver_sign_in.h"

#include "devserver/dev_server.h"
#include "devserver/transcription_engine.h"
#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_native_tools/audio/parlo_audio_recorder.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <QCoroTimer>

using namespace parlo;
using namespace parlo::testing;
using namespace std::chrono_literals;

// These registrations let the types be used as QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(parlo::DictationRecordingStatus)
Q_DECLARE_METATYPE(parlo::LanguageMode)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Keeps what reached the devserver's transcription. It runs on the devserver's worker thread
// and appends before the answer is sent: read the list once the answer has arrived.
class CapturingEngine final : public devserver::TranscriptionEngine {
public:
    // Only a raw pointer is kept, so the list must outlive the server; the test declares the list
    // before the server, which makes the server the one destroyed first.
    explicit CapturingEngine(QList<devserver::TranscriptionInput>* inputs) : inputs_(inputs) {}
    QString modelName() const override { return QStringLiteral("capture-model"); }
    // Every call gets the same fixed transcript, so the test can compare the pasted text with a
    // constant.
    devserver::TranscriptionResult transcribe(const devserver::TranscriptionInput& input) override {
        inputs_->append(input);
        return {QStringLiteral("Hallo Welt"), std::nullopt};
    }

private:
    QList<devserver::TranscriptionInput>* inputs_;
};

// Each toast becomes "title: subtitle", with an empty subtitle when there is none. For example,
// "Error during recording" with "Transcription failed: 500" gives the exact string the failure
// tests expect.
QStringList toastTitles(tamber::ToastArea& area) {
    QStringList titles;
    for (tamber::Toast* toast : area.toasts()) {
        titles.append(toast->title() + QStringLiteral(": ") +
                      toast->subtitle().value_or(QString()));
    }
    return titles;
}

}  // namespace

class DictationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths to test locations, so the settings stores written here stay
    // out of the user's own.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_dictation_test"));
        // Row counts are read from the SQLite file with the sqlite3 tool, so its absence fails
        // once here instead of in every count.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(),
                 "the sqlite3 tool is required");
    }

    // Key-up and record-button stops against the 150 ms and 250 ms rules.
    void pressLengthRules_data() {
        // keyUp distinguishes a hotkey release from a record-button stop, and heldMs is how far
        // the manual clock moves between start and stop.
        QTest::addColumn<bool>("keyUp");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("outcome");  // "running", "tooShort", "stored"
        // The rows sit on both sides of each threshold: 149/150 and 249/250 ms for key-up, and
        // 249/300 ms for the button.
        QTest::newRow("key tap 100 ms keeps recording") << true << 100 << "running";
        QTest::newRow("key 149 ms keeps recording") << true << 149 << "running";
        QTest::newRow("key 150 ms is too short") << true << 150 << "tooShort";
        QTest::newRow("key hold 200 ms is too short") << true << 200 << "tooShort";
        QTest::newRow("button 120 ms is too short") << false << 120 << "tooShort";
        QTest::newRow("button 249 ms is too short") << false << 249 << "tooShort";
        QTest::newRow("key 250 ms is stored") << true << 250 << "stored";
        QTest::newRow("button 300 ms is stored") << false << 300 << "stored";
    }
    void pressLengthRules() {
        QFETCH(bool, keyUp);
        QFETCH(int, heldMs);
        QFETCH(QString, outcome);
        DictationRig rig;
        rig.start();
        QVERIFY(rig.recording());
        // The scripted recorder measures length on this manual clock, so the recording lasts
        // exactly heldMs.
        rig.mic->clock.advance(std::chrono::milliseconds(heldMs));
        // The stop is not awaited yet: in the stored case it waits on the held upload, and waiting
        // first would never return because the upload loops until it is answered.
        auto stop = rig.bloc->stopRecording(keyUp);
        if (outcome == QLatin1String("stored")) {
            // QTRY_COMPARE spins the event loop until the stop has handed its upload to the held
            // backend.
            QTRY_COMPARE(rig.backend.uploads.size(), 1);
            rig.answer(0);
        }
        tamber::testing::waitFor(std::move(stop));
        if (outcome == QLatin1String("running")) {
            QVERIFY(rig.recording());
            QCOMPARE(rig.status(), Status::recording);
            // A tap leaves the dictation running, so starting stays blocked and the recording
            // keeps its id.
            QVERIFY(rig.controller().startBlocked());
            QVERIFY(rig.controller().recordingId().has_value());
        } else if (outcome == QLatin1String("tooShort")) {
            QVERIFY(!rig.recording());
            QCOMPARE(rig.status(), Status::error);
            QCOMPARE(rig.controller().transcribeError().value(),
                     std::optional(TranscribeError::recordingTooShort));
            QVERIFY(!rig.controller().startBlocked());
            QVERIFY(!rig.controller().stopBlocked());
            QVERIFY(rig.backend.uploads.isEmpty());
            QVERIFY(rig.toasts.toasts().isEmpty());
            QCOMPARE(rig.rowCount(), 0);
            // The scripted stop always writes a FLAC file, so an empty list means the flow deleted
            // the too-short recording again.
            QCOMPARE(rig.audioFiles(), QStringList{});
        } else {
            QCOMPARE(rig.status(), Status::finished);
            QCOMPARE(rig.rowCount(), 1);
            // "Guten Tag" is the default text of rig.answer.
            QCOMPARE(rig.pasted, QStringList{QStringLiteral("Guten Tag")});
        }
    }

    // A tap toggles: the recording runs on, a second press is absorbed, its release stops.
    void tapThenSecondPressStopsAndTranscribes() {
        DictationRig rig;
        rig.start();
        rig.mic->clock.advance(100ms);
        // A 100 ms key-up is a tap: the stop returns and the recorder keeps running.
        tamber::testing::waitFor(rig.bloc->stopRecording(true));
        QVERIFY(rig.recording());
        // The second press goes through the same start path but reaches no recorder, as the start
        // count shows.
        rig.start();  // the second press
        QCOMPARE(rig.mic->starts, 1);
        // The clock is now 500 ms past the start, well over the 250 ms needed to store the
        // recording.
        rig.mic->clock.advance(400ms);
        auto stop = rig.bloc->stopRecording(true);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        tamber::testing::waitFor(std::move(stop));
        QCOMPARE(rig.rowCount(), 1);
    }

    // The guards as each moment of a dictation leaves them, and the requests refused meanwhile.
    void guardsOverTime() {
        DictationRig rig;
        auto& c = rig.controller();
        auto guards = [&] {
            return QList<bool>{c.startBlocked(), c.stopBlocked(), rig.recording()};
        };
        QCOMPARE(guards(), (QList<bool>{false, false, false}));

        // With holdStart the scripted start spins after counting itself, which keeps the "recorder
        // is starting" moment open for inspection.
        rig.mic->holdStart = true;
        auto start = rig.bloc->startRecording();
        // The count is raised before the hold loop, so reaching 1 means the start is underway but
        // not finished.
        QTRY_COMPARE(rig.mic->starts, 1);
        // Start is already blocked, but the state holder does not yet report recording.
        QCOMPARE(guards(), (QList<bool>{true, false, false}));
        // A key-up while the recorder is still starting is ignored.
        tamber::testing::waitFor(rig.bloc->stopRecording(true));
        tamber::testing::waitFor(c.startRecording(RecordingId::generate(),
                                                  std::nullopt));  // "Start recording is blocked"
        QCOMPARE(rig.mic->starts, 1);
        rig.mic->holdStart = false;
        // Releasing the hold lets the start finish and the recording begin.
        tamber::testing::waitFor(std::move(start));
        QCOMPARE(guards(), (QList<bool>{true, false, true}));
        QCOMPARE(rig.status(), Status::recording);

        rig.mic->clock.advance(300ms);
        auto stop = rig.bloc->stopRecording(true);
        // Checked without spinning the event loop, so stopping must be blocked before the stop's
        // first suspension.
        QCOMPARE(guards(), (QList<bool>{true, true, true}));
        tamber::testing::waitFor(
            rig.bloc->stopRecording(true));  // "Cant stop, Stop recording is blocked"
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        // Once the upload is in flight, every guard is released and the recording id is cleared,
        // so a new dictation may start while this one is transcribed.
        QCOMPARE(guards(), (QList<bool>{false, false, false}));
        QCOMPARE(rig.status(), Status::converting);
        QVERIFY(!c.recordingId().has_value());
        rig.answer(0);
        tamber::testing::waitFor(std::move(stop));
        QCOMPARE(guards(), (QList<bool>{false, false, false}));
        // The refused requests never reached the recorder: it was started only once.
        QCOMPARE(rig.mic->starts, 1);
    }

    void statusSequenceOfOneDictation() {
        DictationRig rig;
        rig.start();
        rig.mic->clock.advance(500ms);
        auto stop = rig.bloc->stopRecording(false);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0, QStringLiteral("Ein Satz."));
        tamber::testing::waitFor(std::move(stop));
        // The whole sequence is compared, so an emission added or dropped anywhere fails the test;
        // loadingData covers the recorder's stop, and converting covers the upload.
        QTRY_COMPARE(rig.statuses.size(), 7);
        QCOMPARE(rig.statuses, (QList<Status>{Status::initial, Status::initial, Status::recording,
                                              Status::loadingData, Status::initial,
                                              Status::converting, Status::finished}));
        const MainCreateTranscriptBody& body = rig.backend.uploads[0]->body;
        QCOMPARE(body.mediaType, QStringLiteral("audio/flac"));
        QCOMPARE(body.fileExtension, QStringLiteral("flac"));
        // "fLaC" is the FLAC stream marker, so the body carries the encoded file itself.
        QVERIFY(body.bytes.startsWith("fLaC"));
    }

    // The history row of a finished dictation as stored in the SQLite file.
    void storesTheHistoryRow() {
        DictationRig rig;
        rig.start();
        // The path must be read now, because the scripted stop clears it.
        const QString path = *rig.mic->path;
        // The recording id is the file's base name, e.g. "<id>.flac" gives "<id>".
        const RecordingId id(QFileInfo(path).completeBaseName());
        rig.mic->clock.advance(1200ms);
        auto stop = rig.bloc->stopRecording(false);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0, QStringLiteral("Ein Satz."));
        tamber::testing::waitFor(std::move(stop));
        const auto row = rig.row(id);
        QVERIFY(row.has_value());
        // The cloud id is built from the same string as the local id.
        QCOMPARE(row->cloudRecordingId, CloudRecordingId(id.id()));
        QCOMPARE(row->sessionId, rig.session.id);
        // "m1" is the model name that rig.answer puts into every result.
        QCOMPARE(row->model, QStringLiteral("m1"));
        QCOMPARE(row->generatedText, QStringLiteral("Ein Satz."));
        QCOMPARE(row->editedText, std::nullopt);
        QCOMPARE(row->status, RecordingStatus::waiting);
        QCOMPARE(row->fileType, RecordingFileType::flac);
        // Exactly 1200 ms, since the manual clock moved only by this advance.
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(row->duration), 1200ms);
        // After success the audio file stays on disk, unlike the too-short case.
        QVERIFY(QFile::exists(path));
        QCOMPARE(rig.pasted, QStringList{QStringLiteral("Ein Satz.")});
    }

    // The language and post-processing flag of the upload as the devserver receives them.
    void requestCarriesLanguageAndPostProcessing_data() {
        // mode and postProcessing go into the settings, and language is what the devserver must
        // then receive.
        QTest::addColumn<LanguageMode>("mode");
        QTest::addColumn<bool>("postProcessing");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::newRow("defaults: de, post-processing")
            << LanguageMode::german << true << std::optional<QString>("de");
        // Language mode "all" sends no language at all, rather than an empty one.
        QTest::newRow("all languages: none")
            << LanguageMode::all << true << std::optional<QString>();
        QTest::newRow("no post-processing")
            << LanguageMode::german << false << std::optional<QString>("de");
    }
    void requestCarriesLanguageAndPostProcessing() {
        QFETCH(LanguageMode, mode);
        QFETCH(bool, postProcessing);
        QFETCH(std::optional<QString>, language);
        // received is declared before the server so that it is still alive while the server is
        // torn down.
        QList<devserver::TranscriptionInput> received;
        devserver::DevServer server(std::make_unique<CapturingEngine>(&received));
        QVERIFY(server.listen());
        parlo::testing::DevServerSignIn signedIn = parlo::testing::signInAtDevServer(server);
        QVERIFY(signedIn.backend);
        // The rig uploads through the signed-in backend instead of the held one, so there is
        // nothing to answer and the stop can be awaited directly.
        DictationRig rig(backendTranscriptCreator(*signedIn.backend));
        // The settings change happens after the rig is built and before the dictation, so the
        // upload reads the changed values.
        tamber::testing::waitFor(
            rig.settings.updateAppSettings(rig.settings.settings().value()->copyWith(
                {.languageMode = mode, .enablePostProcessing = postProcessing})));
        rig.start();
        rig.mic->clock.advance(300ms);
        tamber::testing::waitFor(rig.bloc->stopRecording(true));
        QCOMPARE(rig.status(), Status::finished);
        // The engine appends before it answers, so after the stop the list is complete.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].language, language);
        QCOMPARE(received[0].postprocess, postProcessing);
        QCOMPARE(received[0].mediaType, QByteArray("audio/flac"));
        QCOMPARE(rig.pasted, QStringList{QStringLiteral("Hallo Welt")});
        QCOMPARE(rig.rowCount(), 1);
    }

    // A second dictation starts while the first is being transcribed. Whatever happens to
    // the first, the second keeps its guards, status and level display and ends in the
    // history.
    void overlappingDictations_data() {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("both succeed") << false;
        QTest::newRow("first fails while second records") << true;
    }
    void overlappingDictations() {
        QFETCH(bool, firstFails);
        DictationRig rig;
        auto& c = rig.controller();
        rig.start();
        // The first id is taken from the path before the stop clears it and the second start
        // replaces it.
        const RecordingId first(QFileInfo(*rig.mic->path).completeBaseName());
        rig.mic->clock.advance(300ms);
        // The first stop stays pending on its held upload while the second dictation starts.
        auto stopFirst = rig.bloc->stopRecording(true);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        QCOMPARE(rig.status(), Status::converting);

        rig.start();
        QVERIFY(rig.recording());
        const RecordingId second(QFileInfo(*rig.mic->path).completeBaseName());
        QVERIFY(!(first == second));
        // Pushing one level into the scripted stream must show up as exactly one amplitude in the
        // controller.
        rig.mic->levels.add(Amplitude{-30, -30});
        QTRY_COMPARE(c.amplitudes().value().value_or(QList<double>()).size(), 1);

        if (firstFails) {
            // A failure makes the held upload throw, which is how a backend error reaches the
            // flow.
            rig.backend.uploads[0]->failure = QStringLiteral("Transcription failed: 500");
        } else {
            rig.answer(0, QStringLiteral("erste"));
        }
        tamber::testing::waitFor(std::move(stopFirst));
        if (firstFails) {
            QCOMPARE(
                toastTitles(rig.toasts),
                QStringList{QStringLiteral("Error during recording: Transcription failed: 500")});
            // The failure of the older dictation does not move the status away from the newer
            // recording.
            QCOMPARE(rig.status(), Status::recording);
        } else {
            // The older dictation still reports its transcript while the newer one records.
            QCOMPARE(rig.status(), Status::finished);
        }
        // The newer recording is untouched: still recording, still guarded, levels flowing.
        QVERIFY(rig.recording());
        QVERIFY(c.startBlocked());
        QVERIFY(!c.stopBlocked());
        // The guards and the id belong to the second recording throughout.
        QCOMPARE(c.recordingId(), std::optional(second));
        rig.mic->levels.add(Amplitude{-30, -30});
        // A second level arrives, which shows the amplitude subscription survived the first
        // dictation's end.
        QTRY_COMPARE(c.amplitudes().value().value_or(QList<double>()).size(), 2);

        rig.mic->clock.advance(400ms);
        auto stopSecond = rig.bloc->stopRecording(true);
        QTRY_COMPARE(rig.backend.uploads.size(), 2);
        rig.answer(1, QStringLiteral("zweite"));
        tamber::testing::waitFor(std::move(stopSecond));
        QCOMPARE(rig.status(), Status::finished);
        // A failed first dictation leaves no row, while a successful one is stored alongside the
        // second.
        QCOMPARE(rig.row(first).has_value(), !firstFails);
        QVERIFY(rig.row(second).has_value());
        QCOMPARE(rig.row(second)->generatedText, QStringLiteral("zweite"));
        QCOMPARE(rig.rowCount(), firstFails ? 1 : 2);
    }

    // A failure of the only dictation releases everything and tells the user.
    void uploadFailureReleasesGuards() {
        DictationRig rig;
        rig.start();
        rig.mic->clock.advance(300ms);
        auto stop = rig.bloc->stopRecording(true);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        // Failing the held upload makes it throw once the event loop next runs it.
        rig.backend.uploads[0]->failure = QStringLiteral("Transcription failed: 401");
        tamber::testing::waitFor(std::move(stop));
        QCOMPARE(rig.status(), Status::error);
        QCOMPARE(toastTitles(rig.toasts),
                 QStringList{QStringLiteral("Error during recording: Transcription failed: 401")});
        // The upload-error toast closes itself, while the start-error toast below stays open.
        QVERIFY(rig.toasts.toasts().value(0)->closesItself());
        QVERIFY(!rig.controller().startBlocked());
        QVERIFY(!rig.controller().stopBlocked());
        QCOMPARE(rig.rowCount(), 0);
        QVERIFY(rig.pasted.isEmpty());
        // The next dictation works.
        rig.start();
        QVERIFY(rig.recording());
    }

    void failedStartShowsToastAndResetsRecorder() {
        DictationRig rig;
        // The scripted start counts itself and then throws an AudioError with this message.
        rig.mic->failStart = QStringLiteral("device busy");
        rig.start();
        QCOMPARE(toastTitles(rig.toasts),
                 QStringList{QStringLiteral("Error starting recording: device busy")});
        QVERIFY(!rig.toasts.toasts().value(0)->closesItself());
        // The failed start is followed by exactly one recorder reset.
        QCOMPARE(rig.mic->resets, 1);
        // A failed start goes back to initial rather than to error.
        QCOMPARE(rig.status(), Status::initial);
        QVERIFY(!rig.controller().startBlocked());
        QVERIFY(!rig.controller().recordingId().has_value());
        rig.mic->failStart.reset();
        rig.start();
        QVERIFY(rig.recording());
    }

    void recorderWithoutFileEndsInErrorWithoutToast() {
        DictationRig rig;
        rig.start();
        // With stopWithoutFile the scripted stop returns no path, which is the case this test
        // covers.
        rig.mic->stopWithoutFile = true;
        rig.mic->clock.advance(300ms);
        tamber::testing::waitFor(rig.bloc->stopRecording(false));
        // No file means no upload, and an error status that raises no toast.
        QCOMPARE(rig.status(), Status::error);
        QVERIFY(rig.toasts.toasts().isEmpty());
        QVERIFY(!rig.controller().startBlocked());
        QVERIFY(!rig.controller().stopBlocked());
        QVERIFY(rig.backend.uploads.isEmpty());
    }

    void tooShortErrorIsClearedByTheNextStart() {
        DictationRig rig;
        rig.start();
        rig.mic->clock.advance(200ms);
        tamber::testing::waitFor(rig.bloc->stopRecording(true));
        QVERIFY(rig.controller().transcribeError().value().has_value());
        rig.start();
        // The next start clears the too-short error.
        QCOMPARE(rig.controller().transcribeError().value(), std::nullopt);
    }

    // A start while the recorder of a too-short recording is still stopping is a dictation of
    // its own: its stop transcribes and stores it.
    void startDuringTooShortStopKeepsTheNewRecording() {
        DictationRig rig;
        rig.start();
        rig.mic->clock.advance(100ms);
        // holdStop keeps the scripted stop waiting after it has taken its path and length, so a
        // new start can set both afresh.
        rig.mic->holdStop = true;
        auto tooShort = rig.bloc->stopRecording(false);
        // The too-short verdict comes from the clock, before the held recorder stop completes.
        QCOMPARE(rig.status(), Status::error);
        // This start happens while the old stop is still held, and it gets an id of its own.
        rig.start();
        QVERIFY(rig.controller().recordingId().has_value());
        rig.mic->holdStop = false;
        // Finishing the old stop must neither end the new recording nor clear its id.
        tamber::testing::waitFor(std::move(tooShort));
        QVERIFY(rig.recording());
        QVERIFY(rig.controller().recordingId().has_value());

        // The scripted recorder resets its start time on every start, so these 600 ms are the new
        // recording's whole length.
        rig.mic->clock.advance(600ms);
        auto stop = rig.bloc->stopRecording(false);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        tamber::testing::waitFor(std::move(stop));
        QCOMPARE(rig.status(), Status::finished);
        QCOMPARE(rig.rowCount(), 1);
        QVERIFY(!rig.recording());
    }

    // Signing in must not open the microphone: only a later settings change pre-warms it,
    // however fast the device list arrives.
    void noPreWarmAtStart() {
        const InputDevice headset{QStringLiteral("hs"), QStringLiteral("Headset")};
        // The headset is connected and chosen before the state holder exists.
        DictationRig rig(std::nullopt, {.devices = {headset}, .inputDeviceId = headset.id});
        // The chosen id is taken from the first settings value, which is when a pre-warm
        // would have happened.
        QTRY_COMPARE(rig.bloc->selectedInputDevice(), std::optional(headset));
        // Although the chosen device is already known, nothing has been pre-warmed yet.
        QCOMPARE(rig.mic->preWarmed, QList<InputDevice>{});
        // Changing an unrelated setting such as floating is enough to trigger the pre-warm.
        tamber::testing::waitFor(
            rig.settings.updateAppSettings(rig.settings.settings().value()->copyWith(
                {.floating = true})));
        QTRY_COMPARE(rig.mic->preWarmed, QList<InputDevice>{headset});
    }

    // The chosen microphone is used when it is connected; otherwise the system default.
    void inputDeviceSelection() {
        DictationRig rig;
        const InputDevice headset{QStringLiteral("hs"), QStringLiteral("Headset")};
        rig.mic->devices = {InputDevice{QStringLiteral("a"), QStringLiteral("A")}, headset};
        // The devices were set after construction, so they appear only after an explicit reload.
        tamber::testing::waitFor(rig.bloc->reloadInputDevices());
        QCOMPARE(rig.bloc->inputDevices().value(), rig.mic->devices);
        // No device id is chosen, so the system default is used and no device is reported.
        QCOMPARE(rig.bloc->selectedInputDevice(), std::nullopt);

        tamber::testing::waitFor(
            rig.settings.updateAppSettings(rig.settings.settings().value()->copyWith(
                {.inputDeviceId =
                     tamber::SelectedValue<std::optional<QString>>(QStringLiteral("hs"))})));
        QTRY_COMPARE(rig.bloc->selectedInputDevice(), std::optional(headset));
        QTRY_COMPARE(rig.mic->preWarmed, QList<InputDevice>{headset});
        rig.start();
        // The start passes the chosen device to the recorder.
        QCOMPARE(rig.mic->startDevices.value(0), std::optional(headset));

        tamber::testing::waitFor(
            rig.settings.updateAppSettings(rig.settings.settings().value()->copyWith(
                {.inputDeviceId =
                     tamber::SelectedValue<std::optional<QString>>(QStringLiteral("gone"))})));
        // The unknown id is kept as the choice even though no connected device matches it.
        QTRY_COMPARE(rig.bloc->selectedInputDeviceId().value(), std::optional<QString>("gone"));
        QCOMPARE(rig.bloc->selectedInputDevice(), std::nullopt);
        QCOMPARE(rig.mic->preWarmed.size(), 1);  // nothing to warm for an unknown device
    }

    // The whole flow with the real recorder on the virtual microphone, the devserver's
    // transcription over loopback HTTP and the SQLite file.
    void realMicrophoneDevserverAndDatabase() {
        // A PulseAudio source the test environment is expected to provide.
        const InputDevice virtualMic{QStringLiteral("virtual_mic"), QStringLiteral("VirtualMic")};
        QVERIFY2(AudioCaptureEngine::currentInputDevices().contains(virtualMic),
                 "The PulseAudio virtual microphone (source virtual_mic) is missing; run the tests "
                 "inside scripts/with-test-env");
        devserver::DevServer server(QStringLiteral("Dies ist ein Test."));
        QVERIFY(server.listen());
        parlo::testing::DevServerSignIn signedIn = parlo::testing::signInAtDevServer(server);
        QVERIFY(signedIn.backend);

        QTemporaryDir dir;
        // A random store name per run keeps separate runs from sharing stored settings.
        tamber::SharedPreferencesKeyValueStore store(QStringLiteral("parlo_dictation_real_") +
                                                     QUuid::createUuid().toString(QUuid::Id128));
        AppSettingsBloc settings(store);
        AppDatabase database(DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite"))));
        const AppSession session =
            tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
        RecordingFileStore files(
            std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()}));
        QStringList pasted;
        tamber::ToastArea toasts;
        // This constructor builds the real recorder and uploads through the signed-in backend,
        // with no scripted parts.
        DictationBloc bloc(database, session, settings, *signedIn.backend, files,
                           [&pasted](const QString& text) { pasted.append(text); });
        // The device list is filled asynchronously, so the test waits for the virtual microphone
        // to appear.
        QTRY_VERIFY(bloc.inputDevices().value().contains(virtualMic));
        tamber::testing::waitFor(settings.updateAppSettings(settings.settings().value()->copyWith(
            {.inputDeviceId = tamber::SelectedValue<std::optional<QString>>(virtualMic.id)})));
        QTRY_COMPARE(bloc.selectedInputDevice(), std::optional(virtualMic));

        // espeak-ng writes a German phrase to a WAV file; it is played into the microphone later.
        const QString speech = dir.filePath(QStringLiteral("speech.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-v"), QStringLiteral("de"), QStringLiteral("-w"), speech,
                      QStringLiteral("Guten Morgen")});
        QVERIFY2(espeak.waitForFinished(30000) && espeak.exitCode() == 0, "espeak-ng is required");

        tamber::testing::waitFor(bloc.startRecording());
        QVERIFY(bloc.isRecording().value());
        QCOMPARE(bloc.controller().status().value(), Status::recording);
        QProcess paplay;
        QSignalSpy played(&paplay, &QProcess::finished);
        // The speech is played through paplay on device mic_feed while recording, and the spy
        // waits for playback to end.
        paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), speech});
        QVERIFY2(played.wait(30000) && paplay.exitCode() == 0, "paplay is required");
        // More than three amplitude samples show that levels flowed from the real capture.
        QTRY_VERIFY(bloc.controller().amplitudes().value().value_or(QList<double>()).size() > 3);
        tamber::testing::waitFor(bloc.stopRecording(true));

        // The toast titles are printed when the check fails, to show what went wrong.
        QVERIFY2(toasts.toasts().isEmpty(), qPrintable(toastTitles(toasts).join('\n')));
        QCOMPARE(bloc.controller().status().value(), Status::finished);
        QCOMPARE(pasted, QStringList{QStringLiteral("Dies ist ein Test.")});
        QList<Recording> rows;
        // The rows are collected from the session's recordings stream, and the test waits for the
        // first one to arrive.
        auto watch = database.recordingsDao()
                         .streamRecordings(session.id)
                         .listen([&rows](const QList<Recording>& value) { rows = value; });
        QTRY_COMPARE(rows.size(), 1);
        QCOMPARE(rows[0].generatedText, QStringLiteral("Dies ist ein Test."));
        // The model stored is the one the devserver's engine reports.
        QCOMPARE(rows[0].model, server.service().engine().modelName());
        QVERIFY(rows[0].duration > 500ms);
        // The recording stays on disk as recordings/<id>.flac under the temporary folder.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("recordings/") + rows[0].id.id() +
                                           QStringLiteral(".flac"))));
    }
};

QTEST_MAIN(DictationTest)
#include "dictation_test.moc"
