#include "parlo_native_tools/audio/parlo_audio_recorder.h"

namespace parlo {

ParloAudioRecorder::ParloAudioRecorder(QObject* parent)
    : QObject(parent), engine_(std::make_unique<AudioCaptureEngine>()) {}

ParloAudioRecorder::~ParloAudioRecorder() = default;

QCoro::Task<> ParloAudioRecorder::start(QString path, AudioEncoder encoder,
                                        std::optional<InputDevice> device) {
    return engine_->start(std::move(path), encoder, std::move(device));
}

QCoro::Task<> ParloAudioRecorder::preWarm(std::optional<InputDevice> device) {
    return engine_->preWarm(std::move(device));
}

QCoro::Task<std::optional<QString>> ParloAudioRecorder::stop() {
    return engine_->stop();
}

QCoro::Task<> ParloAudioRecorder::reset() {
    std::unique_ptr<AudioCaptureEngine> previous =
        std::exchange(engine_, std::make_unique<AudioCaptureEngine>());
    co_await previous->dispose();
}

QCoro::Task<> ParloAudioRecorder::dispose() {
    return engine_->dispose();
}

QCoro::Task<QList<InputDevice>> ParloAudioRecorder::listInputDevices() {
    return engine_->listInputDevices();
}

tamber::Stream<Amplitude> ParloAudioRecorder::streamAmplitude(std::chrono::milliseconds interval) {
    return engine_->onAmplitudeChanged(interval);
}

tamber::Stream<QList<InputDevice>> ParloAudioRecorder::onInputDevicesChanged() {
    return engine_->onInputDevicesChanged();
}

}  // namespace parlo
