#pragma once

#include "parlo_native_tools/audio/audio_types.h"
#include "tamber_utils/reactive/stream.h"

#include <QAudioDevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QMediaDevices;
class QThread;

namespace parlo {

class CaptureSource;
class CaptureTarget;

// The recording facility: captures 16 kHz mono 16-bit audio, writes it to a file where it
// arrives (the main thread never waits for the disk), and measures levels. The device can be opened ahead
// of time (pre-warming) so that start() only has to begin writing. Main thread only.
class AudioCaptureEngine : public QObject {
    Q_OBJECT
public:
    explicit AudioCaptureEngine(QObject* parent = nullptr);
    ~AudioCaptureEngine() override;

    // Completes once audio is being written to `path`. Fails naming the cause (no input
    // device, a vanished device, a busy device, an unwritable path, an unsupported encoder).
    QCoro::Task<> start(QString path, AudioEncoder encoder, std::optional<InputDevice> device);
    // Opens the device so that the next start() is quick. A warm device that is not used for
    // warmIdleTimeout() is released again.
    QCoro::Task<> preWarm(std::optional<InputDevice> device);
    // Finishes the file and returns its path; none when nothing was recording. Fails when the
    // device was lost during the recording or the file could not be completed.
    QCoro::Task<std::optional<QString>> stop();
    // Ends any recording (the file is finished as far as possible) and releases the device.
    // The engine cannot be used afterwards.
    QCoro::Task<> dispose();

    QCoro::Task<QList<InputDevice>> listInputDevices();
    static QList<InputDevice> currentInputDevices();
    // Emits the new list whenever input devices come or go.
    tamber::Stream<QList<InputDevice>> onInputDevicesChanged() const;
    // Level readings every `interval` while there are listeners; -160 dBFS for an interval
    // without signal.
    tamber::Stream<Amplitude> onAmplitudeChanged(std::chrono::milliseconds interval);

    bool isRecording() const { return recording_; }
    bool isWarm() const { return source_ != nullptr; }
    std::chrono::milliseconds warmIdleTimeout() const;
    void setWarmIdleTimeout(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // Diagnostics for benchmarks: the std::chrono::steady_clock time in ns at which
    // the first captured frame of a recording was written by the encoder.
    void firstFrameWritten(qint64 steadyNanoseconds);
    // The warm device was released after the idle timeout.
    void warmDeviceReleased();
    // The warm device delivers audio and now waits, paused, for the next recording.
    void warmDevicePaused();

private:
    friend class CaptureTarget;
    struct Ticker;

    QAudioDevice resolveDevice(const std::optional<InputDevice>& device) const;
    void openSource(const QAudioDevice& device);
    void releaseSource();
    void onFirstAudio();
    void onSourceFailed(const QString& message);
    void onDevicesChanged();
    void checkUsable() const;
    void updateDeviceWatch();
    void setCapturing(bool capturing);
    void postToEncoder(std::function<void()> job);
    QCoro::Task<QString> closeWriter();

    QThread* encoderThread_ = nullptr;
    QObject* encoderContext_ = nullptr;
    // Shared with the encoder thread and the thread the source delivers on.
    std::shared_ptr<CaptureTarget> target_;

    QMediaDevices* mediaDevices_ = nullptr;
    std::unique_ptr<tamber::StreamController<QList<InputDevice>>> devicesController_;
    std::unique_ptr<CaptureSource> source_;
    QAudioDevice sourceDevice_;
    QTimer warmIdleTimer_;
    // Polls the device list where notifications may be missing (see updateDeviceWatch).
    QTimer deviceWatchTimer_;
    QList<InputDevice> lastDevices_;

    bool recording_ = false;
    bool starting_ = false;
    bool disposed_ = false;
    // The open device has delivered audio since it was opened.
    bool sourceFlowing_ = false;
    QString recordingPath_;
    QString captureError_;
    // The level streams that have listeners.
    std::vector<std::shared_ptr<Ticker>> tickers_;
};

}  // namespace parlo
