/*
 * Captures through a QAudioSource that pushes into a write-only ReceiverDevice, which forwards
 * each buffer to the receiver. The constructor checks the format, starts the stream and throws on
 * any startup failure. Only after that is stateChanged connected, so later stops with an error
 * become the failed signal. suspend, resume and isSuspended go by the source's own state.
 */
#include "parlo_native_tools/audio/capture/qt_capture_source.h"

#include "parlo_native_tools/audio/audio_types.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>

namespace parlo {

namespace {

// Small fragments: the backend hands over audio once per fragment, so this bounds the delay
// between a start and the first audio written, and what a stop has to wait for.
constexpr qint64 kFragmentUs = 20000;

// Receives the audio QAudioSource pushes.
class ReceiverDevice : public QIODevice {
public:
    ReceiverDevice(CaptureReceiver& receiver, QObject* parent)
        : QIODevice(parent), receiver_(receiver) {}
    bool isSequential() const override { return true; }

protected:
    // Write-only: nothing is ever read back.
    qint64 readData(char*, qint64) override { return 0; }
    // Reports the whole buffer as consumed, so QAudioSource never retries part of it.
    qint64 writeData(const char* data, qint64 length) override {
        receiver_.captured(data, length);
        return length;
    }

private:
    CaptureReceiver& receiver_;
};

QString describeSourceError(QAudio::Error error, const QAudioDevice& device) {
    const QString label = captureDeviceLabel(device);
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
        // NoError yields an empty text.
        case QAudio::NoError:
            break;
    }
    return QString();
}

}  // namespace

QtCaptureSource::QtCaptureSource(const QAudioDevice& device, CaptureReceiver& receiver)
    : device_(device) {
    QAudioFormat format;
    format.setSampleRate(kRecordingSampleRate);
    format.setChannelCount(kRecordingChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        throw AudioError(
            QStringLiteral("The input device \"%1\" cannot record 16 kHz mono 16-bit audio")
                .arg(captureDeviceLabel(device)));
    }
    source_ = new QAudioSource(device, format, this);
    // 20 ms at 16 kHz mono int16 is 640 bytes.
    source_->setBufferSize(format.bytesForDuration(kFragmentUs));
    sink_ = new ReceiverDevice(receiver, this);
    sink_->open(QIODevice::WriteOnly);
    source_->start(sink_);
    // A source that stopped without reporting an error is described as an open failure.
    if (source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
        const QString message = describeSourceError(
            source_->error() != QAudio::NoError ? source_->error() : QAudio::OpenError, device);
        // Stopped before throwing; the source and sink are children of this object and are deleted
        // with it.
        source_->stop();
        throw AudioError(message);
    }
    connect(source_, &QAudioSource::stateChanged, this, &QtCaptureSource::onStateChanged);
}

QtCaptureSource::~QtCaptureSource() {
    // Disconnected first, so the state change caused by stop does not emit failed during
    // destruction.
    source_->disconnect(this);
    source_->stop();
}

void QtCaptureSource::suspend() {
    if (source_->state() != QAudio::SuspendedState && source_->state() != QAudio::StoppedState) {
        source_->suspend();
    }
}

void QtCaptureSource::resume() {
    if (source_->state() == QAudio::SuspendedState) {
        source_->resume();
    }
}

bool QtCaptureSource::isSuspended() const {
    return source_->state() == QAudio::SuspendedState;
}

void QtCaptureSource::onStateChanged() {
    // Only a stop with an error counts; a plain stop or any other state change is ignored.
    if (source_->error() == QAudio::NoError || source_->state() != QAudio::StoppedState) {
        return;
    }
    Q_EMIT failed(describeSourceError(source_->error(), device_));
}

}  // namespace parlo
