#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <vector>

namespace parlo::devserver {

// What the recogniser reads: 16 kHz, mono, 16-bit.
inline constexpr int kSpeechSampleRate = 16000;

struct SpeechAudio {
    std::vector<std::int16_t> samples;

    std::chrono::milliseconds duration() const {
        return std::chrono::milliseconds(qint64(samples.size()) * 1000 / kSpeechSampleRate);
    }
};

// Decodes an uploaded FLAC or WAV file of any rate and channel count and turns it into
// speech audio (channels averaged, resampled). Throws TranscriptionRejected when the media
// type is no such audio (415), the bytes are not audio of that type, are cut short or hold
// no samples (400), or the recording is longer than `maxDuration` (413).
SpeechAudio decodeSpeechAudio(const QByteArray& bytes, const QByteArray& mediaType,
                              std::chrono::seconds maxDuration);

}  // namespace parlo::devserver
