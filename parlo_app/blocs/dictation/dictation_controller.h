#pragma once

#include "parlo_app/blocs/dictation/dictation_types.h"
#include "parlo_db/ids/recording_enums.h"
#include "parlo_native_tools/audio/parlo_audio_recorder.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QByteArray>

#include <memory>

namespace parlo {

// The application's recorder behind the dictation flow's recorder interface.
class ParloDictationRecorder final : public DictationRecorder {
public:
    ParloDictationRecorder() = default;

    QCoro::Task<> start(QString path, AudioEncoder encoder,
                        std::optional<InputDevice> device) override {
        return recorder_.start(std::move(path), encoder, std::move(device));
    }
    QCoro::Task<> preWarm(std::optional<InputDevice> device) override {
        return recorder_.preWarm(std::move(device));
    }
    QCoro::Task<std::optional<QString>> stop() override { return recorder_.stop(); }
    QCoro::Task<> reset() override { return recorder_.reset(); }
    QCoro::Task<QList<InputDevice>> listInputDevices() override {
        return recorder_.listInputDevices();
    }
    tamber::Stream<Amplitude> streamAmplitude(std::chrono::milliseconds interval) override {
        return recorder_.streamAmplitude(interval);
    }

    ParloAudioRecorder& recorder() { return recorder_; }

private:
    ParloAudioRecorder recorder_;
};

// The recorder, the stopwatch of the current recording and whether it runs.
class DictationController {
public:
    explicit DictationController(std::unique_ptr<DictationRecorder> recorder,
                                 MonotonicClock clock = steadyClock());

    DictationRecorder& recorder() { return *recorder_; }
    const tamber::DataSubject<bool>& isRecording() const { return isRecording_; }
    std::chrono::milliseconds elapsed() const { return stopwatch_.elapsed(); }

    // Completes when the recorder runs; only then does the stopwatch start.
    QCoro::Task<> startRecording(QString path, AudioEncoder encoder,
                                 std::optional<InputDevice> device);
    // The finished file's path, or none.
    QCoro::Task<std::optional<QString>> stopRecording();
    void clear();
    // Replaces the recorder's facility (not awaited) and clears.
    void resetRecorder();

    static QCoro::Task<QByteArray> getRecordingBytes(QString path);
    static QCoro::Task<std::chrono::milliseconds> getRecordingDurationFromBytes(
        RecordingFileType fileType, QByteArray bytes);

private:
    std::unique_ptr<DictationRecorder> recorder_;
    Stopwatch stopwatch_;
    tamber::DataSubject<bool> isRecording_{false};
};

}  // namespace parlo
