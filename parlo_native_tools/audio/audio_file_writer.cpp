/*
 * Creates a 16-bit PCM FLAC or WAV file through libsndfile and appends interleaved samples to it
 * until it is closed. open checks the encoder, the path and its folder, then creates the file and
 * forces its header out, so setup failures surface before any audio arrives. write and close share
 * error_: the first failure is kept and later writes return at once. close reports that error or,
 * if there was none, a failure to finish the file.
 */
#include "parlo_native_tools/audio/audio_file_writer.h"

#include <sndfile.h>

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace parlo {

namespace {

// errno 0 gives an empty text, so that callers fall back to libsndfile's own message.
QString systemCause(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

}  // namespace

std::unique_ptr<AudioFileWriter> AudioFileWriter::open(const QString& path, AudioEncoder encoder,
                                                       int sampleRate, int channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    // The encoder is checked before the path, so AAC is refused even when no path is given.
    switch (encoder) {
        case AudioEncoder::flac:
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
            break;
        case AudioEncoder::wav:
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            break;
        case AudioEncoder::aacLc:
            throw AudioError(QStringLiteral("The AAC encoder is unsupported; record FLAC or WAV"));
    }
    if (path.isEmpty()) {
        throw AudioError(QStringLiteral("No path was given for the recording file"));
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir()) {
        throw AudioError(QStringLiteral("Cannot create the recording file \"%1\": the folder "
                                        "does not exist")
                             .arg(path));
    }
    // errno is cleared so that a value left by earlier calls is not reported as the cause.
    errno = 0;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        const int savedErrno = errno;
        QString cause = systemCause(savedErrno);
        if (cause.isEmpty()) {
            cause = QString::fromUtf8(sf_strerror(nullptr));
        }
        throw AudioError(
            QStringLiteral("Cannot create the recording file \"%1\": %2").arg(path, cause));
    }
    // libsndfile writes a FLAC header only with the first samples; write it now so that a
    // recording without audio is still a valid file and an unwritable target fails here.
    errno = 0;
    if (sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0 || sf_error(file) != 0) {
        const int savedErrno = errno;
        QString cause = systemCause(savedErrno);
        if (cause.isEmpty()) {
            cause = QString::fromUtf8(sf_strerror(file));
        }
        sf_close(file);
        throw AudioError(
            QStringLiteral("Cannot create the recording file \"%1\": %2").arg(path, cause));
    }
    return std::unique_ptr<AudioFileWriter>(new AudioFileWriter(file, path, channels));
}

AudioFileWriter::AudioFileWriter(sf_private_tag* file, QString path, int channels)
    : file_(file), path_(std::move(path)), channels_(channels) {}

// The error text close returns is discarded here; callers that need it call close first.
AudioFileWriter::~AudioFileWriter() {
    close();
}

void AudioFileWriter::write(const QByteArray& pcm) {
    if (file_ == nullptr || !error_.isEmpty()) {
        return;
    }
    // A trailing partial frame is dropped: 6 bytes in stereo make 3 samples and 1 frame. Input
    // shorter than one frame writes nothing.
    const sf_count_t samples = pcm.size() / sf_count_t(sizeof(short));
    const sf_count_t frames = samples / channels_;
    if (frames == 0) {
        return;
    }
    errno = 0;
    const sf_count_t written =
        sf_writef_short(file_, reinterpret_cast<const short*>(pcm.constData()), frames);
    if (written != frames) {
        const int savedErrno = errno;
        QString cause = systemCause(savedErrno);
        if (cause.isEmpty()) {
            cause = QString::fromUtf8(sf_strerror(file_));
        }
        error_ = QStringLiteral("Writing the recording file \"%1\" failed: %2").arg(path_, cause);
        // A short write still counts the frames that did reach the file.
        if (written > 0) {
            framesWritten_ += written;
        }
        return;
    }
    framesWritten_ += frames;
}

QString AudioFileWriter::close() {
    if (file_ == nullptr) {
        return error_;
    }
    errno = 0;
    // sf_close finishes the FLAC stream and rewrites its header; a failure here means the file
    // on disk is not complete.
    const int result = sf_close(file_);
    // The handle is cleared before the result is examined, so a second call returns the stored
    // error without touching libsndfile.
    file_ = nullptr;
    // An earlier write error takes precedence over a failure to finish.
    if (result != 0 && error_.isEmpty()) {
        QString cause = systemCause(errno);
        if (cause.isEmpty()) {
            cause = QString::fromUtf8(sf_error_number(result));
        }
        error_ = QStringLiteral("Finishing the recording file \"%1\" failed: %2").arg(path_, cause);
    }
    return error_;
}

}  // namespace parlo
