#pragma once

// A signed-in dictation setup on real files (settings store, SQLite file, recordings folder)
// with a microphone and an upload whose timing the test decides.

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_native_tools/audio/audio_file_writer.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/sqlite_tool.h"
#include "tamber_utils/testing/wait_for.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QUuid>

#include <QCoroTimer>

namespace parlo::testing {

using namespace std::chrono_literals;
using Status = DictationRecordingStatus;

// Time that only moves when a test moves it.
struct ManualClock {
    std::shared_ptr<std::chrono::milliseconds> now =
        std::make_shared<std::chrono::milliseconds>(1000);
    MonotonicClock clock() const {
        return [now = now] { return *now; };
    }
    void advance(std::chrono::milliseconds by) { *now += by; }
};

// A microphone whose start a test can hold open. It writes a real FLAC file of silence as
// long as the manual clock says the recording lasted, so the rest of the flow is the real one.
struct ScriptedMicrophone {
    ManualClock clock;
    bool holdStart = false;
    bool holdStop = false;
    std::optional<QString> failStart;
    bool stopWithoutFile = false;
    int starts = 0;
    int resets = 0;
    QList<std::optional<InputDevice>> startDevices;
    QList<InputDevice> preWarmed;
    QList<InputDevice> devices;
    std::optional<QString> path;
    std::chrono::milliseconds startedAt{0};
    tamber::StreamController<Amplitude> levels;
};

class ScriptedRecorder final : public DictationRecorder {
public:
    explicit ScriptedRecorder(std::shared_ptr<ScriptedMicrophone> mic) : mic_(std::move(mic)) {}

    QCoro::Task<> start(QString path, AudioEncoder encoder,
                        std::optional<InputDevice> device) override {
        auto mic = mic_;
        ++mic->starts;
        mic->startDevices.append(device);
        while (mic->holdStart) {
            co_await QCoro::sleepFor(1ms);
        }
        if (mic->failStart) {
            throw AudioError(*mic->failStart);
        }
        if (encoder != AudioEncoder::flac) {
            throw AudioError(QStringLiteral("unexpected encoder"));
        }
        mic->path = path;
        mic->startedAt = *mic->clock.now;
    }
    QCoro::Task<> preWarm(std::optional<InputDevice> device) override {
        if (device) {
            mic_->preWarmed.append(*device);
        }
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override {
        auto mic = mic_;
        if (mic->stopWithoutFile || !mic->path) {
            co_return std::nullopt;
        }
        // This recording's file and length, taken before a held stop lets another start.
        const QString path = *std::exchange(mic->path, std::nullopt);
        const auto length = *mic->clock.now - mic->startedAt;
        while (mic->holdStop) {
            co_await QCoro::sleepFor(1ms);
        }
        auto writer = AudioFileWriter::open(path, AudioEncoder::flac, 16000, 1);
        writer->write(QByteArray(int(length.count()) * 16 * 2, '\0'));
        const QString error = writer->close();
        if (!error.isEmpty()) {
            throw AudioError(error);
        }
        co_return path;
    }
    QCoro::Task<> reset() override {
        ++mic_->resets;
        co_return;
    }
    QCoro::Task<QList<InputDevice>> listInputDevices() override {
        QList<InputDevice> devices = mic_->devices;  // co_return would move a member away
        co_return devices;
    }
    tamber::Stream<Amplitude> streamAmplitude(std::chrono::milliseconds) override {
        return mic_->levels.stream();
    }

private:
    std::shared_ptr<ScriptedMicrophone> mic_;
};

// One upload held open until the test answers it.
struct PendingUpload {
    MainCreateTranscriptBody body;
    std::optional<MainCreateTranscriptResult> answer;
    std::optional<QString> failure;
    bool answered() const { return answer || failure; }
};

// The network boundary for tests that must decide when an upload finishes.
struct HeldBackend {
    QList<std::shared_ptr<PendingUpload>> uploads;

    TranscriptCreator creator() {
        return [this](MainCreateTranscriptBody body) { return upload(this, std::move(body)); };
    }
    static QCoro::Task<MainCreateTranscriptResult> upload(HeldBackend* backend,
                                                          MainCreateTranscriptBody body) {
        auto pending = std::make_shared<PendingUpload>();
        pending->body = std::move(body);
        backend->uploads.append(pending);
        while (!pending->answered()) {
            co_await QCoro::sleepFor(1ms);
        }
        if (pending->failure) {
            throw BackendGatewayError(*pending->failure);
        }
        MainCreateTranscriptResult answer = *pending->answer;
        co_return answer;
    }
};

// Everything a signed-in run gives the dictation state holder, on real files.
struct DictationRig {
    QTemporaryDir dir;
    tamber::SharedPreferencesKeyValueStore store{QStringLiteral("parlo_dictation_test_") +
                                                 QUuid::createUuid().toString(QUuid::Id128)};
    AppSettingsBloc settings{store};
    AppDatabase database{DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite")))};
    AppSession session = tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
    RecordingFileStore files{
        std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()})};
    std::shared_ptr<ScriptedMicrophone> mic = std::make_shared<ScriptedMicrophone>();
    HeldBackend backend;
    QStringList pasted;
    tamber::ToastArea toasts;
    std::unique_ptr<DictationBloc> bloc;
    QList<Status> statuses;
    tamber::Subscription statusLog;

    // A run that starts with these microphones connected and this one chosen.
    struct Start {
        QList<InputDevice> devices;
        std::optional<QString> inputDeviceId;
    };

    explicit DictationRig(std::optional<TranscriptCreator> creator = std::nullopt,
                          Start startWith = {}) {
        // Settles the settings first, so the stored record's late arrival re-registers nothing.
        AppSettings initial = AppSettings::defaults();
        if (startWith.inputDeviceId) {
            initial = initial.copyWith(
                {.inputDeviceId = tamber::SelectedValue<std::optional<QString>>(
                     startWith.inputDeviceId)});
        }
        mic->devices = startWith.devices;
        tamber::testing::waitFor(settings.updateAppSettings(initial));
        DictationRecordingController::Dependencies dependencies{
            std::make_unique<ScriptedRecorder>(mic), creator ? *creator : backend.creator(),
            [this](const QString& text) { pasted.append(text); }, mic->clock.clock()};
        bloc = std::make_unique<DictationBloc>(database, session, settings, files,
                                               std::move(dependencies));
        statusLog = controller().status().listen([this](Status s) { statuses.append(s); });
    }

    DictationRecordingController& controller() { return bloc->controller(); }
    Status status() { return controller().status().value(); }
    bool recording() { return bloc->isRecording().value(); }
    int rowCount() {
        return tamber::testing::runSqlite(dir.filePath(QStringLiteral("app.sqlite")),
                                          QStringLiteral("SELECT count(*) FROM recordings;"))
            .trimmed()
            .toInt();
    }
    // The audio files left in the recordings folder.
    QStringList audioFiles() {
        QStringList found;
        QDirIterator it(dir.path(), {QStringLiteral("*.flac")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next());
        }
        return found;
    }
    std::optional<Recording> row(const RecordingId& id) {
        return tamber::testing::waitFor(database.recordingsDao().getRecording(id));
    }
    // Records from the start until the recorder runs, as a hotkey press does.
    void start() { tamber::testing::waitFor(bloc->startRecording()); }
    void answer(int upload, QString text = QStringLiteral("Guten Tag")) {
        backend.uploads[upload]->answer = MainCreateTranscriptResult{QStringLiteral("m1"), text};
    }
};

}  // namespace parlo::testing
