#pragma once

#include "parlo_native_tools/audio/audio_types.h"
#include "parlo_server/gateway/transcript_models.h"
#include "tamber_utils/reactive/stream.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace parlo {

// Progress of the current dictation as the home screen shows it, in this order.
enum class DictationRecordingStatus {
    initial,
    recording,
    loadingData,
    converting,
    finished,
    error
};

QString toName(DictationRecordingStatus status);

// Why the last dictation failed, where the home screen has an explanation of its own.
enum class TranscribeError { recordingTooShort };

// The microphone side of a dictation. ParloAudioRecorder in the app; its interface is kept
// small so that the flow can also be driven by a recorder whose timing a test controls.
class DictationRecorder {
public:
    virtual ~DictationRecorder() = default;
    virtual QCoro::Task<> start(QString path, AudioEncoder encoder,
                                std::optional<InputDevice> device) = 0;
    virtual QCoro::Task<> preWarm(std::optional<InputDevice> device) = 0;
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Replaces the recording facility; used after a failed start.
    virtual QCoro::Task<> reset() = 0;
    virtual QCoro::Task<QList<InputDevice>> listInputDevices() = 0;
    virtual tamber::Stream<Amplitude> streamAmplitude(std::chrono::milliseconds interval) = 0;
};

// Monotonic time for measuring a recording's length.
using MonotonicClock = std::function<std::chrono::milliseconds()>;
MonotonicClock steadyClock();

// Sends a finished recording to the transcription backend.
using TranscriptCreator =
    std::function<QCoro::Task<MainCreateTranscriptResult>(MainCreateTranscriptBody body)>;

// Starts inserting a transcript where the user's paste mode says; returns without waiting.
using AutoPaste = std::function<void(const QString& text)>;

// A stopwatch on a monotonic clock.
class Stopwatch {
public:
    explicit Stopwatch(MonotonicClock clock) : clock_(std::move(clock)) {}

    void start();
    void stop();
    void reset();
    bool isRunning() const { return startedAt_.has_value(); }
    std::chrono::milliseconds elapsed() const;

private:
    MonotonicClock clock_;
    std::optional<std::chrono::milliseconds> startedAt_;
    std::chrono::milliseconds accumulated_{0};
};

}  // namespace parlo
