#pragma once

#include "parlo_native_tools/audio/capture/capture_source.h"

class QAudioSource;

namespace parlo {

// Capture through Qt Multimedia's QAudioSource. It delivers on the thread that opened it.
class QtCaptureSource : public CaptureSource {
    Q_OBJECT
public:
    // Throws AudioError when the device cannot be opened.
    QtCaptureSource(const QAudioDevice& device, CaptureReceiver& receiver);
    ~QtCaptureSource() override;

    void suspend() override;
    void resume() override;
    bool isSuspended() const override;

private:
    void onStateChanged();

    QAudioDevice device_;
    QAudioSource* source_ = nullptr;
    QIODevice* sink_ = nullptr;
};

}  // namespace parlo
