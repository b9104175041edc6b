/*
 * Decodes an uploaded FLAC or WAV byte array into 16 kHz mono 16-bit samples for the recogniser.
 * The media type fixes the expected container before anything is read, and a WAV's RIFF header is
 * checked for truncation first. libsndfile then reads the bytes through virtual I/O callbacks that
 * move a MemoryFile cursor. decodeSpeechAudio pulls blocks of frames, averages their channels,
 * passes each mono block to a Resampler that converts with soxr (or only converts to int16 when
 * the rate already matches), and flushes the resampler last. Every refusal goes through reject,
 * which throws TranscriptionRejected carrying an HTTP status and an error code.
 */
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
#include <type_traits>

namespace parlo::devserver {

namespace {

// The container the media type announces; the format libsndfile detects must agree with it, or the
// upload is refused as invalid.
enum class Container { flac, wav };

// Read cursor over the upload for libsndfile's virtual I/O. The bytes are borrowed, so they must
// outlive the SNDFILE that reads through this cursor.
struct MemoryFile {
    const QByteArray* bytes;
    sf_count_t offset = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<MemoryFile*>(user)->bytes->size();
}

// SEEK_SET uses `offset` unchanged. A target before the start or past the end returns -1 and
// leaves the cursor where it was: with 100 bytes at offset 90, SEEK_CUR +20 gives 110, which is
// refused.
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
    // The request is clamped to the bytes that remain, so reading at the end returns 0. With 100
    // bytes at offset 95, a count of 10 copies 5.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, file->bytes->size() - file->offset);
    std::memcpy(buffer, file->bytes->constData() + file->offset, size_t(n));
    file->offset += n;
    return n;
}

// The stream is only ever opened for reading; writes report zero bytes.
sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->offset;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Never returns, which is why containerOf can end on this call without a return statement.
[[noreturn]] void reject(int status, const char* code, const QString& message) {
    throw TranscriptionRejected(status, QString::fromLatin1(code), message);
}

Container containerOf(const QByteArray& mediaType) {
    // Parameters after ';' are dropped and case is ignored, so "Audio/FLAC; x=1" compares as
    // "audio/flac".
    const QByteArray type = mediaType.split(';').value(0).trimmed().toLower();
    if (type == "audio/flac" || type == "audio/x-flac") {
        return Container::flac;
    }
    if (type == "audio/wav" || type == "audio/x-wav" || type == "audio/wave" ||
        type == "audio/vnd.wave") {
        return Container::wav;
    }
    // Any other type is a 415, and the message names the normalised type.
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
    // The RIFF size counts the bytes after its first 8. A header stating 1000 expects a 1008-byte
    // file, so a 900-byte upload is refused with "900 of 1008". Longer uploads pass this check.
    const quint32 riffSize = qFromLittleEndian<quint32>(bytes.constData() + 4);
    if (riffSize != 0 && riffSize != 0xffffffffu && qint64(riffSize) + 8 > bytes.size()) {
        reject(400, "INCOMPLETE_AUDIO",
               QStringLiteral("The WAV file is cut short: %1 of %2 bytes")
                   .arg(bytes.size())
                   .arg(qint64(riffSize) + 8));
    }
}

void appendSamples(const float* samples, size_t count, std::vector<std::int16_t>& out) {
    for (size_t i = 0; i < count; ++i) {
        // Clamps to [-1, 1], scales by 32767 and rounds: 0.5 becomes 16384, 1.2 becomes 32767, and
        // -1 becomes -32767.
        out.push_back(std::int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)));
    }
}

// Brings mono blocks of any rate to the speech rate as they are read, so that only the
// result is kept, whatever the upload's rate.
class Resampler {
public:
    // Output samples per input sample, used only to size the output buffer: 48000 Hz input gives
    // 1/3.
    explicit Resampler(int fromRate) : ratio_(double(kSpeechSampleRate) / fromRate) {
        // At the speech rate no soxr object is made, and process only converts the samples to
        // int16.
        if (fromRate == kSpeechSampleRate) {
            return;
        }
        soxr_error_t error = nullptr;
        // One channel of 32-bit float in and out, at soxr's high quality setting.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_.reset(soxr_create(fromRate, kSpeechSampleRate, 1, &error, &io, &quality, nullptr));
        // A failed setup is an internal error (runtime_error), not a rejection of the upload.
        if (error || !soxr_) {
            throw std::runtime_error(std::string("cannot set up resampling: ") +
                                     (error ? error : "no resampler"));
        }
    }

    // An empty block flushes what the resampler still holds.
    void process(const std::vector<float>& block, std::vector<std::int16_t>& out) {
        if (!soxr_) {
            appendSamples(block.data(), block.size(), out);
            return;
        }
        const bool flush = block.empty();
        size_t consumed = 0;
        for (;;) {
            // Room for the output the remaining input should give, plus 256 spare. A 4096-sample
            // block at 48 kHz needs ceil(4096/3) + 256 = 1622. While flushing the remaining input
            // is 0, so each round has 256.
            buffer_.resize(size_t(std::ceil(double(block.size() - consumed) * ratio_)) + 256);
            size_t used = 0;
            size_t written = 0;
            // A null input tells soxr that input has ended, so it releases the samples it still
            // holds.
            const soxr_error_t error = soxr_process(
                soxr_.get(), flush ? nullptr : block.data() + consumed, block.size() - consumed,
                &used, buffer_.data(), buffer_.size(), &written);
            if (error) {
                throw std::runtime_error(std::string("resampling failed: ") + error);
            }
            // Taking no input and giving no output would loop forever, so it is treated as a
            // failure.
            if (!flush && used == 0 && written == 0) {
                throw std::runtime_error("the resampler takes no input");
            }
            // soxr may take only part of the block when the output buffer fills; the loop goes on
            // with the rest.
            consumed += used;
            appendSamples(buffer_.data(), written, out);
            // Done once the input is taken and, when flushing, nothing more comes out.
            if (consumed >= block.size() && (!flush || written == 0)) {
                return;
            }
        }
    }

private:
    struct SoxrDelete {
        void operator()(soxr_t soxr) const { soxr_delete(soxr); }
    };
    // Only used when soxr_ is set.
    double ratio_;
    std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDelete> soxr_;
    // Reused across calls, so it is not reallocated for every block.
    std::vector<float> buffer_;
};

}  // namespace

SpeechAudio decodeSpeechAudio(const QByteArray& bytes, const QByteArray& mediaType,
                              std::chrono::seconds maxDuration) {
    // The media type is checked first, so an empty body of the wrong type gets 415 rather than
    // 400.
    const Container container = containerOf(mediaType);
    const QString kind =
        container == Container::flac ? QStringLiteral("FLAC") : QStringLiteral("WAV");
    if (bytes.isEmpty()) {
        reject(400, "EMPTY_AUDIO", QStringLiteral("The %1 file is empty").arg(kind));
    }
    if (container == Container::wav) {
        checkWavComplete(bytes);
    }
    // Declared before `file`, so the SNDFILE is closed before the cursor it reads through is
    // destroyed.
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    // Zeroed as libsndfile expects in read mode; sf_open_virtual fills in the format, rate,
    // channels and frames.
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_open_virtual(&io, SFM_READ, &info, &memory));
    // If opening failed, `info` stays zeroed, the format matches nothing, and the check below
    // refuses the file.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool matches =
        container == Container::flac
            ? major == SF_FORMAT_FLAC
            : (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64);
    if (!file || !matches || info.samplerate <= 0 || info.channels <= 0) {
        reject(400, "INVALID_AUDIO", QStringLiteral("The file is not %1 audio").arg(kind));
    }
    // The limit is in frames at the file's own rate: 1800 s at 44100 Hz is 79,380,000 frames.
    const qint64 maxFrames = qint64(maxDuration.count()) * info.samplerate;
    // SF_COUNT_MAX means the length is unknown, so only a stated length is refused up front. The
    // count kept in the loop catches the rest.
    if (info.frames > maxFrames && info.frames < SF_COUNT_MAX) {
        reject(413, "AUDIO_TOO_LONG",
               QStringLiteral("The recording is longer than %1 s").arg(maxDuration.count()));
    }

    // Channels are averaged and resampled as they are read, so memory holds only the result.
    constexpr sf_count_t kBlockFrames = 4096;
    // Interleaved: 4096 frames of `channels` floats each.
    std::vector<float> block(size_t(kBlockFrames * info.channels));
    std::vector<float> mono;
    Resampler resampler(info.samplerate);
    SpeechAudio audio;
    qint64 frames = 0;
    for (;;) {
        const sf_count_t read = sf_readf_float(file.get(), block.data(), kBlockFrames);
        if (read <= 0) {
            break;
        }
        mono.resize(size_t(read));
        for (sf_count_t frame = 0; frame < read; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < info.channels; ++channel) {
                sum += block[size_t(frame * info.channels + channel)];
            }
            // Plain average: a stereo frame of 0.2 and 0.6 becomes 0.4.
            mono[size_t(frame)] = sum / float(info.channels);
        }
        // Output goes straight into the result, so no full-rate copy of the recording is ever
        // kept.
        resampler.process(mono, audio.samples);
        frames += read;
        // Counted at the input rate, so reading stops at most one block past the limit.
        if (frames > maxFrames) {
            reject(413, "AUDIO_TOO_LONG",
                   QStringLiteral("The recording is longer than %1 s").arg(maxDuration.count()));
        }
    }
    // sf_readf_float returns 0 both at the end and on failure; the error state tells them apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        reject(400, "INVALID_AUDIO",
               QStringLiteral("The %1 audio is damaged: %2")
                   .arg(kind, QString::fromUtf8(sf_strerror(file.get()))));
    }
    // A FLAC stream states its length; fewer decodable frames mean a cut or damaged file.
    if (container == Container::flac && info.frames > 0 && info.frames < SF_COUNT_MAX &&
        frames < info.frames) {
        reject(400, "INCOMPLETE_AUDIO",
               QStringLiteral("The FLAC file is cut short: %1 of %2 samples")
                   .arg(frames)
                   .arg(info.frames));
    }
    // A header-only file decodes without error but yields no frames.
    if (frames == 0) {
        reject(400, "EMPTY_AUDIO", QStringLiteral("The %1 file holds no samples").arg(kind));
    }
    // The flush comes after every check, so the resampler's tail is added only for accepted audio.
    resampler.process({}, audio.samples);
    return audio;
}

}  // namespace parlo::devserver
