/*
 * Captures from a PulseAudio server through a threaded main loop, a context and one record stream.
 * open builds them in that order and, holding the loop lock, waits until first the context and
 * then the stream report ready, with the state callbacks signalling each change. onReadable then
 * runs on the loop's thread and hands every fragment straight to the receiver, while failures are
 * queued as the failed signal to the controlling thread. close clears the callbacks before tearing
 * down stream, context and loop.
 */
#include "parlo_native_tools/audio/capture/pulse_capture_source.h"

#include "parlo_native_tools/audio/audio_types.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <vector>

namespace parlo {

namespace {

// One fragment is what the server hands over at a time: it bounds the delay before the first
// audio of a start is written and what a stop has to wait for.
constexpr pa_usec_t kFragmentUs = 20000;

// Holds the main loop lock for a scope, so every early return from open and the control methods
// unlocks it.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// The library's sample format type, taken from what pa_stream_new accepts.
template <typename Format>
Format recordingFormat(pa_stream* (*)(pa_context*, const char*, const Format*,
                                      const pa_channel_map*)) {
    // Signed 16-bit native-endian samples at the fixed recording rate and channel count.
    return Format{PA_SAMPLE_S16NE, kRecordingSampleRate, kRecordingChannels};
}

// Drops the reference to an operation whose completion is not awaited.
void forget(pa_operation* operation) {
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

}  // namespace

PulseCaptureSource::PulseCaptureSource(const QAudioDevice& device, CaptureReceiver& receiver)
    : label_(captureDeviceLabel(device)), receiver_(receiver) {
    // A failed open leaves partly built objects. close frees them here, because the destructor
    // does not run when the constructor throws.
    if (const QString error = open(device); !error.isEmpty()) {
        close();
        throw AudioError(error);
    }
}

PulseCaptureSource::~PulseCaptureSource() {
    close();
}

QString PulseCaptureSource::open(const QAudioDevice& device) {
    const auto cannotOpen = [this](const QString& cause) {
        return QStringLiteral("Cannot open the input device \"%1\" (%2)").arg(label_, cause);
    };
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        return cannotOpen(QStringLiteral("out of memory"));
    }
    pa_threaded_mainloop_set_name(loop_, "parlo-capture");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Parlo");
    if (context_ == nullptr) {
        return cannotOpen(QStringLiteral("out of memory"));
    }
    pa_context_set_state_callback(context_, &PulseCaptureSource::onContextState, this);
    // The loop thread starts only after connect is issued; the lock below is taken once it runs,
    // and the wait releases it.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        return cannotOpen(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
    }
    LoopLock lock(loop_);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return cannotOpen(QStringLiteral("the audio server cannot be reached: %1")
                                  .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_)))));
        }
        // Releases the lock until a state callback signals, then checks the state again.
        pa_threaded_mainloop_wait(loop_);
    }

    const auto format = recordingFormat(&pa_stream_new);
    stream_ = pa_stream_new(context_, "Dictation", &format, nullptr);
    if (stream_ == nullptr) {
        return cannotOpen(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
    }
    pa_stream_set_state_callback(stream_, &PulseCaptureSource::onStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseCaptureSource::onReadable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    // Only fragsize is set, the rest stay at the server's default. 20 ms of 16 kHz mono int16 is
    // 320 frames, or 640 bytes.
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUs, &format));
    // A recording on a device that goes away must end, not continue silently on another one.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    // An empty id connects to the server's default source.
    const QByteArray name = device.id();
    if (pa_stream_connect_record(stream_, name.isEmpty() ? nullptr : name.constData(), &attributes,
                                 flags) < 0) {
        return cannotOpen(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            return cannotOpen(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        }
        pa_threaded_mainloop_wait(loop_);
    }
    // Set only once the stream is ready, so state changes during opening raise no failed signal;
    // they come back from open as the error instead.
    streaming_ = true;
    return QString();
}

void PulseCaptureSource::close() {
    if (loop_ == nullptr) {
        return;
    }
    {
        LoopLock lock(loop_);
        streaming_ = false;
        if (stream_ != nullptr) {
            // Callbacks are cleared before disconnecting, so the resulting state changes neither
            // report a failure nor signal a loop that is about to be freed.
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // No callback runs after this: the loop's thread has ended.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void PulseCaptureSource::suspend() {
    LoopLock lock(loop_);
    if (stream_ != nullptr && streaming_) {
        // Without a ready stream only the flag changes. The cork request itself completes later on
        // the loop thread.
        forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
    }
    suspended_ = true;
}

void PulseCaptureSource::resume() {
    LoopLock lock(loop_);
    if (stream_ != nullptr && streaming_) {
        // What the server still held from before the pause is not part of what comes next.
        forget(pa_stream_flush(stream_, nullptr, nullptr));
        forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
    }
    suspended_ = false;
}

bool PulseCaptureSource::isSuspended() const {
    return suspended_;
}

void PulseCaptureSource::reportFailure(const QString& cause) {
    // One message per source: when context and stream both fail, the first callback wins.
    if (!streaming_ || failureReported_) {
        return;
    }
    failureReported_ = true;
    const QString message =
        QStringLiteral("The input device \"%1\" stopped delivering audio (%2)").arg(label_, cause);
    // Queued to the controlling thread; dropped if this source is gone by then.
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT failed(message); }, Qt::QueuedConnection);
}

void PulseCaptureSource::onContextState(pa_context* context, void* self) {
    auto* source = static_cast<PulseCaptureSource*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        source->reportFailure(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
    }
    // Signals on every change, good or not, so that a wait in open wakes and rechecks.
    pa_threaded_mainloop_signal(source->loop_, 0);
}

void PulseCaptureSource::onStreamState(pa_stream* stream, void* self) {
    auto* source = static_cast<PulseCaptureSource*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        source->reportFailure(
            QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
    }
    pa_threaded_mainloop_signal(source->loop_, 0);
}

void PulseCaptureSource::onReadable(pa_stream* stream, size_t, void* self) {
    auto* source = static_cast<PulseCaptureSource*>(self);
    for (;;) {
        const void* data = nullptr;
        size_t length = 0;
        // Returns once the server has no more data; each peeked fragment is dropped below before
        // the next peek.
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) {
            return;
        }
        if (data != nullptr) {
            // The receiver is called on the loop's thread with the loop locked, so suspend, resume
            // and close wait while it runs.
            source->receiver_.captured(static_cast<const char*>(data), qint64(length));
        } else {
            // A hole: the server lost audio. Silence of its length keeps the time line.
            const std::vector<char> silence(length, 0);
            source->receiver_.captured(silence.data(), qint64(length));
        }
        pa_stream_drop(stream);
    }
}

}  // namespace parlo
