#pragma once

#include "parlo_app/blocs/dictation/dictation_controller.h"
#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QObject>

#include <optional>

namespace parlo {

// Turns start and stop requests into a finished dictation: recording, press-length rules,
// upload, insertion at the cursor and the history row. All on the main thread; the two guard
// flags keep overlapping requests (global hotkey, in-window keys, microphone button) apart.
class DictationRecordingController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::unique_ptr<DictationRecorder> recorder;
        TranscriptCreator createTranscript;
        AutoPaste autoPaste;
        MonotonicClock clock = steadyClock();
    };

    static constexpr std::chrono::milliseconds kSingleKeyEventThreshold{150};
    static constexpr std::chrono::milliseconds kMinimumRecordingLength{250};
    static constexpr std::chrono::milliseconds kFlushWait{50};
    static constexpr std::chrono::milliseconds kLevelInterval{75};

    DictationRecordingController(AppSession session, AppDatabase& database,
                                 RecordingFileStore& fileStore, AppSettingsBloc& settings,
                                 Dependencies dependencies, QObject* parent = nullptr);
    ~DictationRecordingController() override;

    const tamber::DataSubject<DictationRecordingStatus>& status() const { return status_; }
    const tamber::DataSubject<std::optional<QList<double>>>& amplitudes() const {
        return amplitudes_;
    }
    const tamber::DataSubject<std::optional<TranscribeError>>& transcribeError() const {
        return transcribeError_;
    }
    bool startBlocked() const { return startBlocked_; }
    bool stopBlocked() const { return stopBlocked_; }
    const std::optional<RecordingId>& recordingId() const { return recordingId_; }
    DictationController& controller() { return controller_; }

    QCoro::Task<> startRecording(RecordingId id, std::optional<InputDevice> device);
    QCoro::Task<> stopRecording(bool isKeyUpEvent);
    void preWarmAudioInput(std::optional<InputDevice> device);
    void clearValues();

private:
    // Everything that one dictation keeps to itself once the shared guards are released.
    QCoro::Task<> transcribeAndStore(RecordingId id, QByteArray bytes, quint64 generation);
    void releaseSharedState(DictationRecordingStatus status);
    void autoPasteText(const QString& text);

    AppSession session_;
    AppDatabase& database_;
    RecordingFileStore& fileStore_;
    AppSettingsBloc& settings_;
    TranscriptCreator createTranscript_;
    AutoPaste autoPaste_;
    DictationController controller_;

    tamber::DataSubject<DictationRecordingStatus> status_{DictationRecordingStatus::initial};
    tamber::DataSubject<std::optional<QList<double>>> amplitudes_{std::nullopt};
    tamber::DataSubject<std::optional<TranscribeError>> transcribeError_{std::nullopt};
    bool startBlocked_ = false;
    bool stopBlocked_ = false;
    std::optional<RecordingId> recordingId_;
    tamber::Subscription levelSubscription_;
    // Counts starts. A dictation that failed after releasing the guards touches the shared
    // state only if no start has happened since, so it cannot end a newer recording.
    quint64 startGeneration_ = 0;
};

}  // namespace parlo
