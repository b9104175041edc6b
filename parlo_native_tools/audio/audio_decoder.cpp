/*
 * Decodes FLAC or WAV bytes held in memory into 16-bit PCM through libsndfile's virtual I/O, and
 * maps encoders and MIME types to containers. decodeAudio resolves the MIME type to a container,
 * then opens the bytes through the MemoryFile callbacks. It checks that the detected format
 * matches that container and reads fixed blocks until the end, keeping the samples only when
 * asked. All callbacks share one MemoryFile whose offset is the read position.
 */
#include "parlo_native_tools/audio/audio_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace parlo {

namespace {

// Read cursor over a borrowed byte array; only the pointer is kept, so the array must outlive the
// open SNDFILE.
struct MemoryFile {
    const QByteArray* bytes;
    sf_count_t offset = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<MemoryFile*>(user)->bytes->size();
}

// SEEK_SET keeps the offset as given. A target before 0 or past the end is refused with -1 and
// leaves the cursor unchanged; seeking exactly to the end is allowed.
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
    return file->offset;
}

// Copies at most what is left after the cursor: 100 bytes, offset 90 and count 64 give 10. At the
// end it returns 0, which libsndfile takes as end of data.
sf_count_t memoryRead(void* buffer, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t available = file->bytes->size() - file->offset;
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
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

QString containerName(AudioContainer container) {
    return container == AudioContainer::flac ? QStringLiteral("FLAC") : QStringLiteral("WAV");
}

}  // namespace

// flac breaks out, so the return after the switch also covers any value outside the three cases.
QString audioMimeType(AudioEncoder encoder) {
    switch (encoder) {
        case AudioEncoder::wav:
            return QStringLiteral("audio/wav");
        case AudioEncoder::aacLc:
            return QStringLiteral("audio/aac");
        case AudioEncoder::flac:
            break;
    }
    return QStringLiteral("audio/flac");
}

AudioContainer containerForMimeType(const QString& mimeType) {
    // Trimmed and lowercased first, so " Audio/X-FLAC " matches; the error texts still quote the
    // type as given.
    const QString type = mimeType.trimmed().toLower();
    if (type == QLatin1String("audio/flac") || type == QLatin1String("audio/x-flac")) {
        return AudioContainer::flac;
    }
    if (type == QLatin1String("audio/wav") || type == QLatin1String("audio/x-wav") ||
        type == QLatin1String("audio/wave") || type == QLatin1String("audio/vnd.wave")) {
        return AudioContainer::wav;
    }
    if (type == QLatin1String("audio/aac") || type == QLatin1String("audio/mp4") ||
        type == QLatin1String("audio/x-m4a") || type == QLatin1String("audio/m4a")) {
        throw AudioError(
            QStringLiteral("AAC audio (%1) is unsupported; only FLAC and WAV can be read")
                .arg(mimeType));
    }
    throw AudioError(QStringLiteral("The audio type \"%1\" is unsupported; only FLAC and WAV can "
                                    "be read")
                         .arg(mimeType));
}

// The type is checked before emptiness, so an unsupported type is reported even for empty bytes.
DecodedAudio decodeAudio(const QByteArray& bytes, const QString& mimeType, bool keepSamples) {
    const AudioContainer container = containerForMimeType(mimeType);
    const QString kind = containerName(container);
    if (bytes.isEmpty()) {
        throw AudioError(QStringLiteral("The %1 audio is empty").arg(kind));
    }
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) {
        throw AudioError(QStringLiteral("The bytes are not valid %1 audio: %2")
                             .arg(kind, QString::fromUtf8(sf_strerror(nullptr))));
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // The detected format must match the declared container, so WAV bytes sent as audio/flac are
    // rejected; WAVEX and RF64 count as WAV.
    const bool matches =
        container == AudioContainer::flac
            ? major == SF_FORMAT_FLAC
            : (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64);
    // The handle is closed before throwing because nothing else owns it. Positive channels are
    // also needed to size the read block.
    if (!matches || info.samplerate <= 0 || info.channels <= 0) {
        sf_close(file);
        throw AudioError(QStringLiteral("The bytes are not valid %1 audio").arg(kind));
    }

    DecodedAudio decoded;
    decoded.sampleRate = info.samplerate;
    decoded.channels = info.channels;
    constexpr sf_count_t kBlockFrames = 4096;
    std::vector<short> block(size_t(kBlockFrames * info.channels));
    // For 16 kHz mono this is 2 bytes per frame, so one 4096-frame block carries 8192 bytes.
    const qint64 bytesPerFrame = qint64(sizeof(short)) * info.channels;
    // No reserve for an unknown length (SF_COUNT_MAX) or a non-positive count; 48000 stereo frames
    // would reserve 192000 bytes.
    if (keepSamples && info.frames > 0 && info.frames < SF_COUNT_MAX) {
        decoded.pcm.reserve(qsizetype(info.frames * bytesPerFrame));
    }
    for (;;) {
        // Reading stops at the first non-positive count; sf_error decides afterwards whether that
        // was the end or a failure.
        const sf_count_t read = sf_readf_short(file, block.data(), kBlockFrames);
        if (read <= 0) {
            break;
        }
        decoded.frames += read;
        if (keepSamples) {
            decoded.pcm.append(reinterpret_cast<const char*>(block.data()),
                               qsizetype(read * bytesPerFrame));
        }
    }
    const int error = sf_error(file);
    // The text is read before sf_close, which frees the handle it comes from.
    const QString errorText = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    if (error != SF_ERR_NO_ERROR) {
        throw AudioError(QStringLiteral("The %1 audio is damaged: %2").arg(kind, errorText));
    }
    // A FLAC stream states its length; fewer decodable frames mean a cut or damaged file.
    if (container == AudioContainer::flac && info.frames > 0 && info.frames < SF_COUNT_MAX &&
        decoded.frames < info.frames) {
        throw AudioError(QStringLiteral("The FLAC audio is incomplete: %1 of %2 samples")
                             .arg(decoded.frames)
                             .arg(info.frames));
    }
    return decoded;
}

}  // namespace parlo
