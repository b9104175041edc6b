#pragma once

#include "parlo_native_tools/audio/audio_types.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct sf_private_tag;

namespace parlo {

// Writes 16-bit PCM into a FLAC or WAV file with libsndfile. Not thread-safe: the recorder
// uses one instance on its encoder thread only. The first write error is kept and reported by
// close(); later writes are dropped so that a full disk does not spin.
class AudioFileWriter {
public:
    // Throws AudioError naming the cause when the file cannot be created.
    static std::unique_ptr<AudioFileWriter> open(const QString& path, AudioEncoder encoder,
                                                 int sampleRate, int channels);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // `pcm` holds interleaved native-endian int16 samples.
    void write(const QByteArray& pcm);
    // Finishes the file (the FLAC header then holds the total sample count). Returns the
    // error text, empty on success. Safe to call twice.
    QString close();

    qint64 framesWritten() const { return framesWritten_; }
    const QString& error() const { return error_; }
    const QString& path() const { return path_; }

private:
    AudioFileWriter(sf_private_tag* file, QString path, int channels);

    sf_private_tag* file_;
    QString path_;
    int channels_;
    qint64 framesWritten_ = 0;
    QString error_;
};

}  // namespace parlo
