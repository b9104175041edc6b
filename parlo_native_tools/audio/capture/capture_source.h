#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QString>

#include <memory>

namespace parlo {

// Takes the audio of a capture source, on whichever thread the source delivers it.
class CaptureReceiver {
public:
    virtual ~CaptureReceiver() = default;
    // `data` holds `length` bytes of 16 kHz mono native-endian int16 samples.
    virtual void captured(const char* data, qint64 length) = 0;
};

// An open input stream of 16 kHz mono 16-bit audio. It delivers from the moment it is opened
// until it is suspended or destroyed. Controlled from the thread that opened it.
class CaptureSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CaptureSource() override = default;

    virtual void suspend() = 0;
    // Delivers again, starting with audio captured after the call.
    virtual void resume() = 0;
    virtual bool isSuspended() const = 0;

Q_SIGNALS:
    // The stream ended on its own (device lost, audio system failed); `message` names the
    // device and the cause. Emitted on the controlling thread.
    void failed(const QString& message);
};

// Opens `device` (the system default when it is null) with the platform's capture path.
// Throws AudioError naming the device and the cause when it cannot be opened.
std::unique_ptr<CaptureSource> openCaptureSource(const QAudioDevice& device,
                                                 CaptureReceiver& receiver);

// Shown for a device in messages: its description, else its id.
QString captureDeviceLabel(const QAudioDevice& device);

}  // namespace parlo
