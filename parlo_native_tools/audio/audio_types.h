#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace parlo {

// A microphone as the user picks it: `id` is stable for the device, `label` is shown.
struct InputDevice {
    QString id;
    QString label;
    bool operator==(const InputDevice&) const = default;
};

// Output encodings a recording can be written with.
enum class AudioEncoder { aacLc, flac, wav };

// One level reading in dBFS (0 is full scale). `max` is the loudest reading of the recording.
struct Amplitude {
    double current = 0;
    double max = 0;
};

// The level reported for an interval without any signal (digital silence or no audio).
inline constexpr double kSilenceDbfs = -160.0;

// Every failure of capture, encoding, decoding or playback; the text names the cause.
class AudioError : public std::runtime_error {
public:
    explicit AudioError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Fixed capture settings of every recording.
inline constexpr int kRecordingSampleRate = 16000;
inline constexpr int kRecordingChannels = 1;

}  // namespace parlo
