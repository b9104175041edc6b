/*
 * Runs one dictation from start to history row. startRecording sets the start guard, resolves the
 * file path, starts the recorder and subscribes to level readings. stopRecording applies the
 * press-length rules, stops the recorder, reads the file and releases both guards before handing
 * the bytes to transcribeAndStore. That step uploads the audio, pastes the text, measures the
 * duration and inserts the row. After every await a QPointer check guards against destruction, and
 * startGeneration_ lets a late failure of an earlier dictation leave a newer recording's state
 * alone.
 */
#include "parlo_app/blocs/dictation/dictation_recording_controller.h"

#include "parlo_native_tools/audio/amplitude_calculator.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/unawaited.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <QCoroTimer>

#include <memory>

namespace parlo {

namespace {

// Rethrows the stored exception to read its message; anything not derived from std::exception
// yields a fixed text.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Catches every failure, so a failed pre-warm leaves only a debug line.
QCoro::Task<> preWarmIgnoringFailure(DictationRecorder& recorder, InputDevice device) {
    try {
        co_await recorder.preWarm(std::move(device));
    } catch (...) {
        qDebug().noquote() << "Pre-warming the microphone failed:"
                           << errorText(std::current_exception());
    }
}

}  // namespace

DictationRecordingController::DictationRecordingController(
    AppSession session, AppDatabase& database, RecordingFileStore& fileStore,
    AppSettingsBloc& settings, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      session_(std::move(session)),
      database_(database),
      fileStore_(fileStore),
      settings_(settings),
      createTranscript_(std::move(dependencies.createTranscript)),
      autoPaste_(std::move(dependencies.autoPaste)),
      controller_(std::move(dependencies.recorder), std::move(dependencies.clock)) {
    // The folder is created in the background; the constructor returns before that finishes.
    tamber::unawaited(fileStore_.createDirectory(),
                      QStringLiteral("creating the recordings folder"));
}

DictationRecordingController::~DictationRecordingController() = default;

QCoro::Task<> DictationRecordingController::startRecording(RecordingId id,
                                                           std::optional<InputDevice> device) {
    // On success this flag stays set until a stop releases it, so a second start, either while
    // recording or while the first start is still awaiting, returns here.
    if (startBlocked_) {
        qDebug() << "Start recording is blocked";
        co_return;
    }
    if (controller_.isRecording().value()) {
        qDebug() << "Already recording, cannot start a new recording";
        co_return;
    }
    startBlocked_ = true;
    // Bumping the counter marks every dictation that is still uploading as older than this one.
    ++startGeneration_;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        // Clears what the previous dictation left for display, before anything is awaited.
        amplitudes_.add(std::nullopt);
        levelSubscription_.cancel();
        transcribeError_.add(std::nullopt);
        recordingId_ = id;
        status_.add(DictationRecordingStatus::initial);

        RecordingFileReference file{id, RecordingFileType::flac};
        const QString path = co_await fileStore_.getRecordingPath(std::move(file));
        // If the object was destroyed during the await, this returns without touching any member.
        if (!self) {
            co_return;
        }
        co_await controller_.startRecording(path, AudioEncoder::flac, std::move(device));
        if (!self) {
            co_return;
        }
        status_.add(DictationRecordingStatus::recording);

        // The list and the calculator are shared with the listener, so they live as long as the
        // subscription. Each reading appends one value, and the whole list so far is published
        // each time. At one reading per 75 ms, a 3 s recording ends with 40 values.
        auto levels = std::make_shared<QList<double>>();
        auto calculator = std::make_shared<AmplitudeCalculator>();
        levelSubscription_ = controller_.recorder()
                                 .streamAmplitude(kLevelInterval)
                                 .listen([this, levels, calculator](const Amplitude& reading) {
                                     levels->append(calculator->addValue(reading.current));
                                     amplitudes_.add(*levels);
                                 });
    } catch (...) {
        failure = std::current_exception();
    }
    // A success, or a failure the object did not survive, ends here; only a failure the object
    // survived is reported.
    if (!failure || !self) {
        co_return;
    }
    const QString text = errorText(failure);
    tamber::ToastBuilder::showSimpleToast(QStringLiteral("Error starting recording"), text);
    qDebug().noquote() << "Error starting recording:" << text;
    // Undoes the start: the recorder resets in the background and both guards are freed, so the
    // next request can start again.
    controller_.resetRecorder();
    recordingId_.reset();
    startBlocked_ = false;
    stopBlocked_ = false;
    levelSubscription_.cancel();
}

QCoro::Task<> DictationRecordingController::stopRecording(bool isKeyUpEvent) {
    // This flag is set while a stop waits and reads the file, so an overlapping second stop
    // returns here.
    if (stopBlocked_) {
        qDebug() << "Cant stop, Stop recording is blocked";
        co_return;
    }
    if (!controller_.isRecording().value()) {
        qDebug() << "No recording in progress, cannot stop recording";
        co_return;
    }
    const auto elapsed = controller_.elapsed();
    // A key release within 150 ms of the start leaves the recording running, and only a later stop
    // ends it. For example, a release at 120 ms returns here, while one at 200 ms goes on.
    if (isKeyUpEvent && elapsed < kSingleKeyEventThreshold) {
        qDebug() << "Stopping recording measured as single key event";
        co_return;
    }
    QPointer self(this);
    // Under 250 ms counts as too short; a key release therefore lands here only between 150 and
    // 249 ms. The guards are freed before the recorder is stopped, so a new start is possible at
    // once.
    if (elapsed < kMinimumRecordingLength) {
        transcribeError_.add(TranscribeError::recordingTooShort);
        status_.add(DictationRecordingStatus::error);
        startBlocked_ = false;
        stopBlocked_ = false;
        levelSubscription_.cancel();
        // The counter is captured before the await, so a start that happens during the await can
        // be detected afterwards.
        const quint64 generation = startGeneration_;
        try {
            // Nothing of a too-short recording is kept, its audio file neither.
            const std::optional<QString> path = co_await controller_.stopRecording();
            if (path && !QFile::remove(*path)) {
                qDebug().noquote() << "Could not remove the too-short recording" << *path;
            }
        } catch (...) {
            qDebug().noquote() << "Error stopping recording:"
                               << errorText(std::current_exception());
        }
        // The guards are free while the recorder stops: a recording started meanwhile keeps
        // its id and its stopwatch.
        if (!self || generation != startGeneration_) {
            co_return;
        }
        // Resets the flag and the stopwatch only if no newer start happened, because otherwise
        // they would belong to that newer recording.
        controller_.clear();
        recordingId_.reset();
        co_return;
    }

    std::exception_ptr failure;
    try {
        // If anything below throws, the catch path frees this flag again through
        // releaseSharedState.
        stopBlocked_ = true;
        // value() throws std::bad_optional_access when no id is stored, and the catch below then
        // handles it as an error. The local copy keeps this dictation's id after the shared field
        // is cleared.
        const RecordingId id = recordingId_.value();
        recordingId_.reset();
        levelSubscription_.cancel();

        // Waits 50 ms before stopping the recorder; the level display is already detached by this
        // point.
        co_await QCoro::sleepFor(kFlushWait);
        if (!self) {
            co_return;
        }
        const std::optional<QString> path = co_await controller_.stopRecording();
        if (!self) {
            co_return;
        }
        qDebug().noquote() << "Recording stopped, path:" << path.value_or(QStringLiteral("null"));
        if (!path) {
            qDebug() << "Recording stopped but path is null";
            status_.add(DictationRecordingStatus::error);
            startBlocked_ = false;
            stopBlocked_ = false;
            co_return;
        }

        status_.add(DictationRecordingStatus::loadingData);
        QElapsedTimer reading;
        reading.start();
        QByteArray bytes = co_await DictationController::getRecordingBytes(*path);
        if (!self) {
            co_return;
        }
        qDebug().noquote() << "File reading took:" << reading.elapsed() << "ms";

        // The guards are released before the upload, so a new dictation can start while this one
        // is transcribed. clearValues sets the status to initial, which transcribeAndStore then
        // overwrites with converting.
        recordingId_.reset();
        startBlocked_ = false;
        stopBlocked_ = false;
        clearValues();
        // From here on a newer recording may start; this dictation carries on with its own id,
        // bytes and result.
        co_await transcribeAndStore(id, std::move(bytes), startGeneration_);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const QString text = errorText(failure);
    qDebug().noquote() << text;
    // This stop still owns the guards here, so the shared state is released without a generation
    // check.
    releaseSharedState(DictationRecordingStatus::error);
    tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Error during recording"), text,
                                             tamber::ToastType::error, std::chrono::seconds(3));
}

QCoro::Task<> DictationRecordingController::transcribeAndStore(RecordingId id, QByteArray bytes,
                                                               quint64 generation) {
    QPointer self(this);
    std::exception_ptr failure;
    try {
        status_.add(DictationRecordingStatus::converting);

        const std::optional<AppSettings> settings = settings_.settings().value();
        // With no settings loaded, post-processing is on and no language is sent.
        const bool postProcessing = settings ? settings->enablePostProcessing() : true;
        std::optional<QString> language;
        // Only the German mode sends a language code; every other mode leaves the language empty.
        if (settings && settings->languageMode() == LanguageMode::german) {
            language = QStringLiteral("de");
        }
        // bytes is passed without std::move because the duration is read from it after the upload.
        MainCreateTranscriptBody body{QStringLiteral("audio/flac"), QStringLiteral("flac"), bytes,
                                      postProcessing, language};
        QElapsedTimer upload;
        upload.start();
        const MainCreateTranscriptResult result = co_await createTranscript_(std::move(body));
        if (!self) {
            co_return;
        }
        qDebug().noquote() << "Transcript creation took:" << upload.elapsed() << "ms";
        // The status reads finished as soon as the upload returns, before the duration and the
        // insert; a later failure turns it to error only if no newer start has happened.
        status_.add(DictationRecordingStatus::finished);

        // The text is pasted before the row is stored, so a failed insert still leaves the text
        // pasted.
        autoPasteText(result.generatedText);

        const std::chrono::milliseconds duration =
            co_await DictationController::getRecordingDurationFromBytes(RecordingFileType::flac,
                                                                        bytes);
        if (!self) {
            co_return;
        }
        qDebug().noquote() << "Recording duration:" << duration.count() << "ms";

        // The cloud id takes the local recording id's value, and the row starts in the waiting
        // state with the measured duration.
        co_await database_.recordingsDao().insertRecording(RecordingsTableCompanion::insert(
            CloudRecordingId(id.id()), session_.id, result.model, result.generatedText,
            RecordingStatus::waiting, RecordingFileType::flac, duration, id));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const QString text = errorText(failure);
    qDebug().noquote() << text;
    // Only the dictation of the latest start may release the guards and set the error status. For
    // example, A uploads with generation 1, then B starts and makes it 2; when A's upload fails, 1
    // differs from 2, so B keeps recording.
    if (generation == startGeneration_) {
        releaseSharedState(DictationRecordingStatus::error);
    } else {
        // A newer recording owns the guards, the status and the level display by now.
        qDebug() << "A newer recording is in progress; its state is left as it is";
    }
    tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Error during recording"), text,
                                             tamber::ToastType::error, std::chrono::seconds(3));
}

// Brings every shared field back to idle and publishes the given status.
void DictationRecordingController::releaseSharedState(DictationRecordingStatus status) {
    status_.add(status);
    recordingId_.reset();
    startBlocked_ = false;
    stopBlocked_ = false;
    controller_.clear();
    levelSubscription_.cancel();
}

void DictationRecordingController::autoPasteText(const QString& text) {
    // An empty paste callback means the text is not inserted anywhere.
    if (autoPaste_) {
        autoPaste_(text);
    }
}

void DictationRecordingController::preWarmAudioInput(std::optional<InputDevice> device) {
    if (!device) {
        return;
    }
    // Nobody waits for a pre-warm; a failure only means the next start is slower.
    tamber::unawaited(preWarmIgnoringFailure(controller_.recorder(), std::move(*device)),
                      QStringLiteral("pre-warming the microphone"));
}

// Resets the id, the status and the stopwatch; the guards, the level subscription and any error
// are left as they are.
void DictationRecordingController::clearValues() {
    recordingId_.reset();
    status_.add(DictationRecordingStatus::initial);
    controller_.clear();
}

}  // namespace parlo
