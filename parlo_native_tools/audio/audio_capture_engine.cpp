#include "parlo_native_tools/audio/audio_capture_engine.h"

#include "parlo_native_tools/audio/audio_file_writer.h"
#include "tamber_utils/async/one_shot.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace parlo {

using namespace std::chrono_literals;

namespace {
constexpr qint64 kCaptureFragmentUs = 20000;

// What a file job reports when the encoder thread ended without running it.
QString encoderGone() {
    return QStringLiteral("The audio encoder stopped before the file was finished");
}
}  // namespace

// Receives the captured audio pushed by QAudioSource on the main thread.
class CaptureSink : public QIODevice {
public:
    explicit CaptureSink(AudioCaptureEngine* engine) : QIODevice(engine), engine_(engine) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return 0; }
    qint64 writeData(const char* data, qint64 length) override {
        engine_->onCaptured(data, length);
        return length;
    }

private:
    AudioCaptureEngine* engine_;
};

struct AudioCaptureEngine::WriterSlot {
    // Touched on the encoder thread only.
    std::unique_ptr<AudioFileWriter> writer;
    bool firstFrameReported = false;
};

struct AudioCaptureEngine::Ticker {
    explicit Ticker(tamber::StreamSink<Amplitude> levels) : sink(std::move(levels)) {}
    QTimer timer;
    tamber::StreamSink<Amplitude> sink;
    int peak = 0;
    bool heard = false;
    double max = kSilenceDbfs;
};

namespace {

QString labelOf(const QAudioDevice& device) {
    return device.description().isEmpty() ? QString::fromUtf8(device.id()) : device.description();
}

QString describeSourceError(QAudio::Error error, const QAudioDevice& device) {
    const QString label = labelOf(device);
    switch (error) {
        case QAudio::OpenError:
            return QStringLiteral(
                       "Cannot open the input device \"%1\" (it is busy, gone or "
                       "access was denied)")
                .arg(label);
        case QAudio::IOError:
            return QStringLiteral("The input device \"%1\" stopped delivering audio").arg(label);
        case QAudio::UnderrunError:
            return QStringLiteral("The input device \"%1\" delivered no audio").arg(label);
        case QAudio::FatalError:
            return QStringLiteral("The audio system failed while using the input device \"%1\"")
                .arg(label);
        case QAudio::NoError:
            break;
    }
    return QString();
}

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

AudioCaptureEngine::AudioCaptureEngine(QObject* parent)
    : QObject(parent), writer_(std::make_shared<WriterSlot>()) {
    devicesController_ = std::make_unique<tamber::StreamController<QList<InputDevice>>>(
        [this] { updateDeviceWatch(); }, [this] { updateDeviceWatch(); });
    lastDevices_ = currentInputDevices();
    deviceWatchTimer_.setInterval(500ms);
    connect(&deviceWatchTimer_, &QTimer::timeout, this, &AudioCaptureEngine::onDevicesChanged);

    // The encoder runs on its own thread so that the main thread never waits for the disk.
    encoderThread_ = new QThread(this);
    encoderThread_->setObjectName(QStringLiteral("parlo-audio-encoder"));
    encoderContext_ = new QObject();
    encoderContext_->moveToThread(encoderThread_);
    encoderThread_->start();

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
    releaseSource();
    tickers_.clear();
    if (encoderThread_->isRunning()) {
        // Finish a file that is still open so that it stays readable.
        auto slot = writer_;
        QMetaObject::invokeMethod(
            encoderContext_,
            [slot] {
                if (slot->writer) {
                    slot->writer->close();
                    slot->writer.reset();
                }
            },
            Qt::BlockingQueuedConnection);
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
        devices.append(InputDevice{QString::fromUtf8(device.id()), labelOf(device)});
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
    // A ticker exists from the stream's first listener to its last, and no longer.
    QPointer<AudioCaptureEngine> self(this);
    return tamber::Stream<Amplitude>::create(
        [self, interval](const tamber::StreamSink<Amplitude>& sink) {
            if (!self) {
                return tamber::Subscription();
            }
            auto ticker = std::make_shared<Ticker>(sink);
            Ticker* raw = ticker.get();
            raw->timer.setInterval(std::max(interval, 1ms));
            connect(&raw->timer, &QTimer::timeout, &raw->timer, [raw] {
                const double current = raw->heard ? toDbfs(raw->peak) : kSilenceDbfs;
                raw->max = std::max(raw->max, current);
                raw->peak = 0;
                raw->heard = false;
                raw->sink.add(Amplitude{current, raw->max});
            });
            raw->timer.start();
            self->tickers_.push_back(ticker);
            return tamber::Subscription([self, ticker] {
                if (self) {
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
    QAudioFormat format;
    format.setSampleRate(kRecordingSampleRate);
    format.setChannelCount(kRecordingChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        throw AudioError(
            QStringLiteral("The input device \"%1\" cannot record 16 kHz mono 16-bit audio")
                .arg(labelOf(device)));
    }
    auto* source = new QAudioSource(device, format, this);
    // Small fragments: the backend hands over audio once per fragment, so this bounds the delay
    // between a start() and the first audio written (50 ms fragments by default).
    source->setBufferSize(format.bytesForDuration(kCaptureFragmentUs));
    auto* sink = new CaptureSink(this);
    sink->open(QIODevice::WriteOnly);
    source->start(sink);
    if (source->error() != QAudio::NoError || source->state() == QAudio::StoppedState) {
        const QString message = describeSourceError(
            source->error() != QAudio::NoError ? source->error() : QAudio::OpenError, device);
        source->stop();
        delete source;
        delete sink;
        throw AudioError(message);
    }
    source_ = source;
    sink_ = sink;
    sourceDevice_ = device;
    sourceFlowing_ = false;
    connect(source_, &QAudioSource::stateChanged, this, &AudioCaptureEngine::onSourceStateChanged);
    updateDeviceWatch();
}

void AudioCaptureEngine::releaseSource() {
    warmIdleTimer_.stop();
    if (source_ != nullptr) {
        source_->disconnect(this);
        source_->stop();
        delete source_;
        source_ = nullptr;
    }
    if (sink_ != nullptr) {
        delete sink_;
        sink_ = nullptr;
    }
    sourceDevice_ = QAudioDevice();
    updateDeviceWatch();
}

void AudioCaptureEngine::onSourceStateChanged() {
    if (source_ == nullptr || source_->error() == QAudio::NoError ||
        source_->state() != QAudio::StoppedState) {
        return;
    }
    const QString message = describeSourceError(source_->error(), sourceDevice_);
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
    const QString message =
        QStringLiteral("The input device \"%1\" was disconnected").arg(labelOf(sourceDevice_));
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
    if (capturing && source_->state() == QAudio::SuspendedState) {
        source_->resume();
    } else if (!capturing && sourceFlowing_ && source_->state() != QAudio::SuspendedState &&
               source_->state() != QAudio::StoppedState) {
        source_->suspend();
        Q_EMIT warmDevicePaused();
    }
}

void AudioCaptureEngine::postToEncoder(std::function<void()> job) {
    QMetaObject::invokeMethod(encoderContext_, std::move(job), Qt::QueuedConnection);
}

void AudioCaptureEngine::onCaptured(const char* data, qint64 length) {
    if (length > 0 && !sourceFlowing_) {
        sourceFlowing_ = true;
        // Not from inside the source's delivery: pausing waits for the backend, which holds
        // its lock while it delivers.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!recording_ && !starting_) {
                    setCapturing(false);
                }
            },
            Qt::QueuedConnection);
    }
    if (!recording_ || length <= 0) {
        return;
    }
    // Levels: the loudest sample since the last reading of each ticker.
    const qint64 samples = length / qint64(sizeof(qint16));
    int peak = 0;
    for (qint64 i = 0; i < samples; ++i) {
        qint16 sample;
        std::memcpy(&sample, data + i * sizeof(qint16), sizeof(sample));
        peak = std::max(peak, std::abs(int(sample)));
    }
    for (auto& ticker : tickers_) {
        ticker->peak = std::max(ticker->peak, peak);
        ticker->heard = true;
    }

    QByteArray chunk(data, samples * qint64(sizeof(qint16)));
    auto slot = writer_;
    postToEncoder([slot, chunk, self = this] {
        if (!slot->writer) {
            return;
        }
        slot->writer->write(chunk);
        if (!slot->firstFrameReported && slot->writer->framesWritten() > 0) {
            slot->firstFrameReported = true;
            const qint64 at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
            // The engine outlives every encoder job (its destructor joins this thread).
            QMetaObject::invokeMethod(
                self, [self, at] { Q_EMIT self->firstFrameWritten(at); }, Qt::QueuedConnection);
        }
    });
}

QCoro::Task<QString> AudioCaptureEngine::closeWriter() {
    tamber::OneShot<QString> closed;
    auto answered = closed.result();
    auto slot = writer_;
    postToEncoder([slot, closed = std::move(closed)] {
        QString error;
        if (slot->writer) {
            error = slot->writer->close();
            slot->writer.reset();
        }
        closed.complete(error);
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
    setCapturing(true);

    // Audio captured from now on is queued behind the opening of the file, so nothing is lost
    // while the encoder creates it.
    tamber::OneShot<QString> opened;
    auto answered = opened.result();
    auto slot = writer_;
    postToEncoder([slot, path, encoder, opened = std::move(opened)] {
        try {
            slot->writer =
                AudioFileWriter::open(path, encoder, kRecordingSampleRate, kRecordingChannels);
            slot->firstFrameReported = false;
            opened.complete(QString());
        } catch (const AudioError& error) {
            slot->writer.reset();
            opened.complete(error.message());
        }
    });
    for (auto& ticker : tickers_) {
        ticker->peak = 0;
        ticker->heard = false;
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
