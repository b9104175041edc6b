#include "parlo_native_tools/audio/audio_capture_engine.h"

#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_native_tools/audio/capture/capture_source.h"
#include "tamber_utils/async/one_shot.h"

#include <QMediaDevices>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace parlo {

using namespace std::chrono_literals;

namespace {

// What a file job reports when the encoder thread ended without running it.
QString encoderGone() {
    return QStringLiteral("The audio encoder stopped before the file was finished");
}

// A level reading in progress: the loudest sample since the ticker last read it.
struct LevelReading {
    int peak = 0;
    bool heard = false;
};

}  // namespace

struct AudioCaptureEngine::Ticker {
    explicit Ticker(tamber::StreamSink<Amplitude> levels) : sink(std::move(levels)) {}
    QTimer timer;
    tamber::StreamSink<Amplitude> sink;
    double max = kSilenceDbfs;
    // Filled where the audio arrives, read by the timer.
    std::shared_ptr<LevelReading> reading = std::make_shared<LevelReading>();
};

// What the delivering thread touches: the file of the recording and the level readings. Audio
// that arrives on the engine's own thread is handed to the encoder thread to be written.
class CaptureTarget final : public CaptureReceiver,
                            public std::enable_shared_from_this<CaptureTarget> {
public:
    CaptureTarget(AudioCaptureEngine& engine, QObject& encoder)
        : engine_(engine), encoder_(encoder) {}

    void captured(const char* data, qint64 length) override {
        if (length <= 0) {
            return;
        }
        if (!flowing_.exchange(true)) {
            QMetaObject::invokeMethod(&engine_, [engine = &engine_] { engine->onFirstAudio(); },
                                      Qt::QueuedConnection);
        }
        const qint64 samples = length / qint64(sizeof(qint16));
        int peak = 0;
        for (qint64 i = 0; i < samples; ++i) {
            qint16 sample;
            std::memcpy(&sample, data + i * qint64(sizeof(qint16)), sizeof(sample));
            peak = std::max(peak, std::abs(int(sample)));
        }
        const qint64 bytes = samples * qint64(sizeof(qint16));
        std::lock_guard lock(mutex_);
        if (!accepting_) {
            return;
        }
        for (const auto& reading : readings_) {
            reading->peak = std::max(reading->peak, peak);
            reading->heard = true;
        }
        if (QThread::currentThread() == engine_.thread()) {
            QMetaObject::invokeMethod(
                &encoder_, [self = shared_from_this(), chunk = QByteArray(data, bytes)] {
                    std::lock_guard locked(self->mutex_);
                    self->writeLocked(chunk);
                },
                Qt::QueuedConnection);
        } else {
            writeLocked(QByteArray::fromRawData(data, bytes));
        }
    }

    // The engine's thread, when a recording starts: audio is kept from now on.
    void accept() {
        std::lock_guard lock(mutex_);
        accepting_ = true;
        pending_.clear();
        firstFrameReported_ = false;
        for (const auto& reading : readings_) {
            *reading = LevelReading{};
        }
    }

    // The encoder thread: the file is ready; what came meanwhile goes in first.
    void install(std::unique_ptr<AudioFileWriter> writer) {
        std::lock_guard lock(mutex_);
        writer_ = std::move(writer);
        if (!pending_.isEmpty()) {
            writeLocked(std::exchange(pending_, {}));
        }
    }

    // No more audio for this recording.
    void refuse() {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        pending_.clear();
    }

    // The encoder thread: ends the file; the error text, empty on success.
    QString finish() {
        std::unique_ptr<AudioFileWriter> writer;
        {
            std::lock_guard lock(mutex_);
            writer = std::move(writer_);
            pending_.clear();
        }
        return writer ? writer->close() : QString();
    }

    void resetFlowing() { flowing_ = false; }

    void addReading(std::shared_ptr<LevelReading> reading) {
        std::lock_guard lock(mutex_);
        readings_.push_back(std::move(reading));
    }

    void removeReading(const std::shared_ptr<LevelReading>& reading) {
        std::lock_guard lock(mutex_);
        std::erase(readings_, reading);
    }

    // The loudest sample since the last call, if any audio came.
    std::optional<int> takeReading(LevelReading& reading) {
        std::lock_guard lock(mutex_);
        const LevelReading taken = std::exchange(reading, LevelReading{});
        return taken.heard ? std::optional<int>(taken.peak) : std::nullopt;
    }

private:
    void writeLocked(const QByteArray& pcm) {
        if (!writer_) {
            if (accepting_) {
                pending_.append(pcm);  // a copy: the source reuses its buffer
            }
            return;
        }
        writer_->write(pcm);
        if (!firstFrameReported_ && writer_->framesWritten() > 0) {
            firstFrameReported_ = true;
            const qint64 at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
            QMetaObject::invokeMethod(
                &engine_, [engine = &engine_, at] { Q_EMIT engine->firstFrameWritten(at); },
                Qt::QueuedConnection);
        }
    }

    AudioCaptureEngine& engine_;
    QObject& encoder_;
    std::atomic<bool> flowing_{false};
    std::mutex mutex_;
    // Guarded by mutex_.
    bool accepting_ = false;
    std::unique_ptr<AudioFileWriter> writer_;
    QByteArray pending_;
    bool firstFrameReported_ = false;
    std::vector<std::shared_ptr<LevelReading>> readings_;
};

namespace {

double toDbfs(int peak) {
    if (peak <= 0) {
        return kSilenceDbfs;
    }
    return std::max(kSilenceDbfs, 20.0 * std::log10(double(peak) / 32768.0));
}

bool deviceListed(const QByteArray& id) {
    const auto inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const QAudioDevice& device) { return device.id() == id; });
}

}  // namespace

AudioCaptureEngine::AudioCaptureEngine(QObject* parent) : QObject(parent) {
    devicesController_ = std::make_unique<tamber::StreamController<QList<InputDevice>>>(
        [this] { updateDeviceWatch(); }, [this] { updateDeviceWatch(); });
    lastDevices_ = currentInputDevices();
    deviceWatchTimer_.setInterval(500ms);
    connect(&deviceWatchTimer_, &QTimer::timeout, this, &AudioCaptureEngine::onDevicesChanged);

    // Files are created and finished on their own thread so that the main thread never waits
    // for the disk.
    encoderThread_ = new QThread(this);
    encoderThread_->setObjectName(QStringLiteral("parlo-audio-encoder"));
    encoderContext_ = new QObject();
    encoderContext_->moveToThread(encoderThread_);
    encoderThread_->start();
    target_ = std::make_shared<CaptureTarget>(*this, *encoderContext_);

    mediaDevices_ = new QMediaDevices(this);
    connect(mediaDevices_, &QMediaDevices::audioInputsChanged, this,
            &AudioCaptureEngine::onDevicesChanged);

    warmIdleTimer_.setSingleShot(true);
    warmIdleTimer_.setInterval(60s);
    connect(&warmIdleTimer_, &QTimer::timeout, this, [this] {
        if (!recording_ && !starting_ && source_ != nullptr) {
            qDebug() << "Releasing the pre-warmed input device after idling";
            releaseSource();
            Q_EMIT warmDeviceReleased();
        }
    });
}

AudioCaptureEngine::~AudioCaptureEngine() {
    // Nothing is delivered once the source is gone.
    releaseSource();
    tickers_.clear();
    if (encoderThread_->isRunning()) {
        // Finish a file that is still open so that it stays readable.
        auto target = target_;
        QMetaObject::invokeMethod(
            encoderContext_, [target] { target->finish(); }, Qt::BlockingQueuedConnection);
        encoderThread_->quit();
        encoderThread_->wait();
    }
    delete encoderContext_;
}

std::chrono::milliseconds AudioCaptureEngine::warmIdleTimeout() const {
    return warmIdleTimer_.intervalAsDuration();
}

void AudioCaptureEngine::setWarmIdleTimeout(std::chrono::milliseconds timeout) {
    warmIdleTimer_.setInterval(timeout);
    if (warmIdleTimer_.isActive()) {
        warmIdleTimer_.start();
    }
}

void AudioCaptureEngine::checkUsable() const {
    if (disposed_) {
        throw AudioError(QStringLiteral("The audio recorder was disposed"));
    }
}

QList<InputDevice> AudioCaptureEngine::currentInputDevices() {
    QList<InputDevice> devices;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        devices.append(InputDevice{QString::fromUtf8(device.id()), captureDeviceLabel(device)});
    }
    return devices;
}

QCoro::Task<QList<InputDevice>> AudioCaptureEngine::listInputDevices() {
    co_return currentInputDevices();
}

tamber::Stream<QList<InputDevice>> AudioCaptureEngine::onInputDevicesChanged() const {
    return devicesController_->stream();
}

tamber::Stream<Amplitude> AudioCaptureEngine::onAmplitudeChanged(
    std::chrono::milliseconds interval) {
    // A ticker exists from the stream's first listener to its last, and no longer. It reads
    // the levels at its own pace; the audio thread only keeps the loudest sample.
    QPointer<AudioCaptureEngine> self(this);
    return tamber::Stream<Amplitude>::create(
        [self, interval](const tamber::StreamSink<Amplitude>& sink) {
            if (!self) {
                return tamber::Subscription();
            }
            auto ticker = std::make_shared<Ticker>(sink);
            Ticker* raw = ticker.get();
            std::weak_ptr<CaptureTarget> target = self->target_;
            raw->timer.setInterval(std::max(interval, 1ms));
            connect(&raw->timer, &QTimer::timeout, &raw->timer, [raw, target] {
                const auto locked = target.lock();
                const std::optional<int> peak =
                    locked ? locked->takeReading(*raw->reading) : std::nullopt;
                const double current = peak ? toDbfs(*peak) : kSilenceDbfs;
                raw->max = std::max(raw->max, current);
                raw->sink.add(Amplitude{current, raw->max});
            });
            raw->timer.start();
            self->tickers_.push_back(ticker);
            self->target_->addReading(ticker->reading);
            return tamber::Subscription([self, ticker] {
                if (self) {
                    self->target_->removeReading(ticker->reading);
                    std::erase(self->tickers_, ticker);
                }
            });
        });
}

QAudioDevice AudioCaptureEngine::resolveDevice(const std::optional<InputDevice>& device) const {
    if (device) {
        const QByteArray id = device->id.toUtf8();
        for (const QAudioDevice& candidate : QMediaDevices::audioInputs()) {
            if (candidate.id() == id) {
                return candidate;
            }
        }
        throw AudioError(QStringLiteral("The input device \"%1\" is not available")
                             .arg(device->label.isEmpty() ? device->id : device->label));
    }
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    if (fallback.isNull()) {
        throw AudioError(QStringLiteral("No audio input device is available"));
    }
    return fallback;
}

void AudioCaptureEngine::openSource(const QAudioDevice& device) {
    target_->resetFlowing();
    sourceFlowing_ = false;
    source_ = openCaptureSource(device, *target_);
    sourceDevice_ = device;
    connect(source_.get(), &CaptureSource::failed, this, &AudioCaptureEngine::onSourceFailed);
    updateDeviceWatch();
}

void AudioCaptureEngine::releaseSource() {
    warmIdleTimer_.stop();
    source_.reset();
    sourceDevice_ = QAudioDevice();
    updateDeviceWatch();
}

void AudioCaptureEngine::onSourceFailed(const QString& message) {
    qDebug() << "Audio input failed:" << message;
    if (recording_ && captureError_.isEmpty()) {
        captureError_ = message;
    }
    releaseSource();
}

void AudioCaptureEngine::updateDeviceWatch() {
    // Not every backend notifies device changes (Qt 6.4 on PulseAudio does not), so the list is
    // polled while someone follows it and while a recording must notice a lost device. A warm,
    // paused device needs no polling: its stream fails when the device goes.
    const bool needed =
        !disposed_ && ((recording_ && source_ != nullptr) || devicesController_->hasListener());
    if (needed && !deviceWatchTimer_.isActive()) {
        lastDevices_ = currentInputDevices();
        deviceWatchTimer_.start();
    } else if (!needed) {
        deviceWatchTimer_.stop();
    }
}

void AudioCaptureEngine::onDevicesChanged() {
    const QList<InputDevice> devices = currentInputDevices();
    if (devices != lastDevices_) {
        lastDevices_ = devices;
        devicesController_->add(devices);
    }
    if (source_ == nullptr || deviceListed(sourceDevice_.id())) {
        return;
    }
    const QString message = QStringLiteral("The input device \"%1\" was disconnected")
                                .arg(captureDeviceLabel(sourceDevice_));
    qDebug() << message;
    if (recording_ && captureError_.isEmpty()) {
        captureError_ = message;
    }
    releaseSource();
}

void AudioCaptureEngine::setCapturing(bool capturing) {
    if (source_ == nullptr) {
        return;
    }
    // A warm device that delivers nothing costs no wake-ups, and resuming it takes about one
    // fragment. A device only pauses once it has delivered: the first audio of a newly opened
    // device can take long to come, and that wait belongs before the dictation, not in it.
    if (capturing && source_->isSuspended()) {
        source_->resume();
    } else if (!capturing && sourceFlowing_ && !source_->isSuspended()) {
        source_->suspend();
        Q_EMIT warmDevicePaused();
    }
}

void AudioCaptureEngine::onFirstAudio() {
    // Not from inside the source's delivery: pausing waits for the backend, which holds its
    // lock while it delivers.
    sourceFlowing_ = true;
    if (!recording_ && !starting_) {
        setCapturing(false);
    }
}

void AudioCaptureEngine::postToEncoder(std::function<void()> job) {
    QMetaObject::invokeMethod(encoderContext_, std::move(job), Qt::QueuedConnection);
}

QCoro::Task<QString> AudioCaptureEngine::closeWriter() {
    target_->refuse();
    tamber::OneShot<QString> closed;
    auto answered = closed.result();
    postToEncoder([target = target_, closed = std::move(closed)] {
        closed.complete(target->finish());
    });
    co_return (co_await std::move(answered)).value_or(encoderGone());
}

QCoro::Task<> AudioCaptureEngine::preWarm(std::optional<InputDevice> device) {
    checkUsable();
    if (recording_ || starting_) {
        co_return;
    }
    const QAudioDevice resolved = resolveDevice(device);
    if (source_ == nullptr || sourceDevice_.id() != resolved.id()) {
        releaseSource();
        openSource(resolved);
    }
    setCapturing(false);
    warmIdleTimer_.start();
    co_return;
}

QCoro::Task<> AudioCaptureEngine::start(QString path, AudioEncoder encoder,
                                        std::optional<InputDevice> device) {
    checkUsable();
    if (recording_ || starting_) {
        throw AudioError(QStringLiteral("A recording is already in progress"));
    }
    const QAudioDevice resolved = resolveDevice(device);
    if (source_ == nullptr || sourceDevice_.id() != resolved.id()) {
        releaseSource();
        openSource(resolved);
    }
    warmIdleTimer_.stop();

    // Audio captured from now on is kept while the encoder creates the file, so nothing is lost.
    target_->accept();
    setCapturing(true);
    tamber::OneShot<QString> opened;
    auto answered = opened.result();
    postToEncoder([target = target_, path, encoder, opened = std::move(opened)] {
        try {
            target->install(
                AudioFileWriter::open(path, encoder, kRecordingSampleRate, kRecordingChannels));
            opened.complete(QString());
        } catch (const AudioError& error) {
            target->refuse();
            opened.complete(error.message());
        }
    });
    for (auto& ticker : tickers_) {
        ticker->max = kSilenceDbfs;
    }
    captureError_.clear();
    recordingPath_ = path;
    recording_ = true;
    starting_ = true;
    updateDeviceWatch();

    QPointer self(this);
    const QString error = (co_await std::move(answered)).value_or(encoderGone());
    if (!self) {
        throw AudioError(QStringLiteral("The audio recorder was disposed"));
    }
    starting_ = false;
    if (!error.isEmpty()) {
        recording_ = false;
        updateDeviceWatch();
        if (source_ != nullptr) {
            setCapturing(false);
            warmIdleTimer_.start();
        }
        throw AudioError(error);
    }
    if (!recording_) {
        // Stopped or disposed while the file was being created.
        throw AudioError(QStringLiteral("The recording was stopped while it was starting"));
    }
    if (!captureError_.isEmpty()) {
        recording_ = false;
        co_await closeWriter();
        throw AudioError(captureError_);
    }
}

QCoro::Task<std::optional<QString>> AudioCaptureEngine::stop() {
    if (!recording_) {
        co_return std::nullopt;
    }
    recording_ = false;
    updateDeviceWatch();
    const QString path = recordingPath_;
    const QString captureError = captureError_;
    QPointer self(this);
    const QString writeError = co_await closeWriter();
    if (self && !disposed_ && source_ != nullptr) {
        // Stay warm for the next dictation; released after the idle timeout.
        setCapturing(false);
        warmIdleTimer_.start();
    }
    if (!captureError.isEmpty()) {
        throw AudioError(captureError);
    }
    if (!writeError.isEmpty()) {
        throw AudioError(writeError);
    }
    co_return path;
}

QCoro::Task<> AudioCaptureEngine::dispose() {
    if (disposed_) {
        co_return;
    }
    disposed_ = true;
    const bool wasRecording = recording_;
    recording_ = false;
    releaseSource();
    // Closing a level stream drops its ticker from the list.
    for (const auto& ticker : std::exchange(tickers_, {})) {
        ticker->timer.stop();
        ticker->sink.close();
    }
    devicesController_->close();
    deviceWatchTimer_.stop();
    if (wasRecording || starting_) {
        const QString error = co_await closeWriter();
        if (!error.isEmpty()) {
            qDebug() << "Finishing the recording on dispose failed:" << error;
        }
    }
}

}  // namespace parlo
