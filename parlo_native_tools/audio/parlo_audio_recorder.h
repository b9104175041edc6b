#pragma once

#include "parlo_native_tools/audio/audio_capture_engine.h"
#include "parlo_native_tools/audio/audio_types.h"
#include "tamber_utils/reactive/stream.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace parlo {

// The application's recorder: one capture engine with the fixed recording settings (16 kHz,
// mono, 16-bit, no gain control, echo cancellation or noise suppression). reset() replaces the
// engine, which is how the dictation flow recovers after a failed start.
class ParloAudioRecorder : public QObject {
    Q_OBJECT
public:
    explicit ParloAudioRecorder(QObject* parent = nullptr);
    ~ParloAudioRecorder() override;

    QCoro::Task<> start(QString path, AudioEncoder encoder, std::optional<InputDevice> device);
    QCoro::Task<> preWarm(std::optional<InputDevice> device);
    QCoro::Task<std::optional<QString>> stop();
    QCoro::Task<> reset();
    QCoro::Task<> dispose();
    QCoro::Task<QList<InputDevice>> listInputDevices();
    tamber::Stream<Amplitude> streamAmplitude(std::chrono::milliseconds interval);
    // The current engine's device list changes (a new engine after reset() has a new stream).
    tamber::Stream<QList<InputDevice>> onInputDevicesChanged();

    AudioCaptureEngine& engine() { return *engine_; }

private:
    std::unique_ptr<AudioCaptureEngine> engine_;
};

}  // namespace parlo
