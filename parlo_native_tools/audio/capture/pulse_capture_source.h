#pragma once

#include "parlo_native_tools/audio/capture/capture_source.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace parlo {

// Capture straight from PulseAudio (or PipeWire's PulseAudio service). Audio is handed to the
// receiver on the connection's own thread as it arrives, so a captured fragment costs one
// wake-up instead of one per thread it would otherwise pass through.
class PulseCaptureSource : public CaptureSource {
    Q_OBJECT
public:
    // Throws AudioError when the server or the device cannot be reached.
    PulseCaptureSource(const QAudioDevice& device, CaptureReceiver& receiver);
    ~PulseCaptureSource() override;

    void suspend() override;
    void resume() override;
    bool isSuspended() const override;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onReadable(pa_stream* stream, size_t length, void* self);

    QString open(const QAudioDevice& device);
    void reportFailure(const QString& cause);
    void close();

    QString label_;
    CaptureReceiver& receiver_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Touched with the loop locked.
    bool streaming_ = false;
    bool failureReported_ = false;
    // Controlling thread only.
    bool suspended_ = false;
};

}  // namespace parlo
