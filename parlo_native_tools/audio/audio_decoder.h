#pragma once

#include "parlo_native_tools/audio/audio_types.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace parlo {

enum class AudioContainer { flac, wav };

// Decoded audio as interleaved native-endian int16 samples.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;
    QByteArray pcm;  // empty when only the length was asked for

    std::chrono::milliseconds duration() const {
        return std::chrono::milliseconds(sampleRate > 0 ? frames * 1000 / sampleRate : 0);
    }
};

// The MIME type of each recording encoding ("audio/flac", "audio/aac", "audio/wav").
QString audioMimeType(AudioEncoder encoder);

// Which container a MIME type names; throws AudioError for AAC ("unsupported") and unknown
// types.
AudioContainer containerForMimeType(const QString& mimeType);

// Decodes the whole of `bytes` with libsndfile. Throws AudioError when the bytes are not
// complete, valid audio of the given MIME type. With `keepSamples` false only the length is
// measured. Blocking; runs on worker threads.
DecodedAudio decodeAudio(const QByteArray& bytes, const QString& mimeType, bool keepSamples);

}  // namespace parlo
