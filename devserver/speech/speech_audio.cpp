#include "devserver/speech/speech_audio.h"

#include "devserver/transcription_engine.h"

#include <QList>
#include <QtEndian>

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace parlo::devserver {

namespace {

enum class Container { flac, wav };

struct MemoryFile {
    const QByteArray* bytes;
    sf_count_t offset = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<MemoryFile*>(user)->bytes->size();
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) {
        target = file->offset + offset;
    } else if (whence == SEEK_END) {
        target = file->bytes->size() + offset;
    }
    if (target < 0 || target > file->bytes->size()) {
        return -1;
    }
    file->offset = target;
    return target;
}

sf_count_t memoryRead(void* buffer, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, file->bytes->size() - file->offset);
    std::memcpy(buffer, file->bytes->constData() + file->offset, size_t(n));
    file->offset += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->offset;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

[[noreturn]] void reject(int status, const char* code, const QString& message) {
    throw TranscriptionRejected(status, QString::fromLatin1(code), message);
}

Container containerOf(const QByteArray& mediaType) {
    const QByteArray type = mediaType.split(';').value(0).trimmed().toLower();
    if (type == "audio/flac" || type == "audio/x-flac") {
        return Container::flac;
    }
    if (type == "audio/wav" || type == "audio/x-wav" || type == "audio/wave" ||
        type == "audio/vnd.wave") {
        return Container::wav;
    }
    reject(415, "UNSUPPORTED_MEDIA_TYPE",
           QStringLiteral("Audio of type %1 cannot be transcribed; send FLAC or WAV")
               .arg(QString::fromLatin1(type)));
}

// libsndfile reads a WAV file that was cut off as far as it goes; its RIFF header tells the
// length it was written with. Writers that could not seek back leave 0 or the maximum.
void checkWavComplete(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF")) {
        return;  // RF64 and other forms: libsndfile judges those
    }
    const quint32 riffSize = qFromLittleEndian<quint32>(bytes.constData() + 4);
    if (riffSize != 0 && riffSize != 0xffffffffu && qint64(riffSize) + 8 > bytes.size()) {
        reject(400, "INCOMPLETE_AUDIO",
               QStringLiteral("The WAV file is cut short: %1 of %2 bytes")
                   .arg(bytes.size())
                   .arg(qint64(riffSize) + 8));
    }
}

std::vector<float> resample(const std::vector<float>& mono, int fromRate) {
    if (fromRate == kSpeechSampleRate) {
        return mono;
    }
    const double ratio = double(kSpeechSampleRate) / fromRate;
    std::vector<float> out(size_t(std::ceil(double(mono.size()) * ratio)) + 1);
    size_t written = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error =
        soxr_oneshot(fromRate, kSpeechSampleRate, 1, mono.data(), mono.size(), nullptr, out.data(),
                     out.size(), &written, &io, &quality, nullptr);
    if (error) {
        throw std::runtime_error(std::string("resampling failed: ") + error);
    }
    out.resize(written);
    return out;
}

}  // namespace

SpeechAudio decodeSpeechAudio(const QByteArray& bytes, const QByteArray& mediaType,
                              std::chrono::seconds maxDuration) {
    const Container container = containerOf(mediaType);
    const QString kind =
        container == Container::flac ? QStringLiteral("FLAC") : QStringLiteral("WAV");
    if (bytes.isEmpty()) {
        reject(400, "EMPTY_AUDIO", QStringLiteral("The %1 file is empty").arg(kind));
    }
    if (container == Container::wav) {
        checkWavComplete(bytes);
    }
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_open_virtual(&io, SFM_READ, &info, &memory));
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool matches =
        container == Container::flac
            ? major == SF_FORMAT_FLAC
            : (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64);
    if (!file || !matches || info.samplerate <= 0 || info.channels <= 0) {
        reject(400, "INVALID_AUDIO", QStringLiteral("The file is not %1 audio").arg(kind));
    }
    const qint64 maxFrames = qint64(maxDuration.count()) * info.samplerate;
    if (info.frames > maxFrames && info.frames < SF_COUNT_MAX) {
        reject(413, "AUDIO_TOO_LONG",
               QStringLiteral("The recording is longer than %1 s").arg(maxDuration.count()));
    }

    // Channels are averaged as they are read, so memory stays one channel's worth.
    constexpr sf_count_t kBlockFrames = 4096;
    std::vector<float> block(size_t(kBlockFrames * info.channels));
    std::vector<float> mono;
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) {
        mono.reserve(size_t(info.frames));
    }
    for (;;) {
        const sf_count_t read = sf_readf_float(file.get(), block.data(), kBlockFrames);
        if (read <= 0) {
            break;
        }
        for (sf_count_t frame = 0; frame < read; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < info.channels; ++channel) {
                sum += block[size_t(frame * info.channels + channel)];
            }
            mono.push_back(sum / float(info.channels));
        }
        if (qint64(mono.size()) > maxFrames) {
            reject(413, "AUDIO_TOO_LONG",
                   QStringLiteral("The recording is longer than %1 s").arg(maxDuration.count()));
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        reject(400, "INVALID_AUDIO",
               QStringLiteral("The %1 audio is damaged: %2")
                   .arg(kind, QString::fromUtf8(sf_strerror(file.get()))));
    }
    // A FLAC stream states its length; fewer decodable frames mean a cut or damaged file.
    if (container == Container::flac && info.frames > 0 && info.frames < SF_COUNT_MAX &&
        qint64(mono.size()) < info.frames) {
        reject(400, "INCOMPLETE_AUDIO",
               QStringLiteral("The FLAC file is cut short: %1 of %2 samples")
                   .arg(mono.size())
                   .arg(info.frames));
    }
    if (mono.empty()) {
        reject(400, "EMPTY_AUDIO", QStringLiteral("The %1 file holds no samples").arg(kind));
    }

    const std::vector<float> resampled = resample(mono, info.samplerate);
    SpeechAudio audio;
    audio.samples.reserve(resampled.size());
    for (const float sample : resampled) {
        audio.samples.push_back(
            std::int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
    }
    return audio;
}

}  // namespace parlo::devserver
