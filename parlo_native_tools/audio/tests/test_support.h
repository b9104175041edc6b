#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sndfile.h>

#include <cstdlib>
#include <vector>

namespace parlo::testing {

// Runs a command-line tool; a missing tool fails the test with its name.
inline bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr,
                    int timeoutMs = 60000) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("The tool \"%s\" is required and was not found", qPrintable(program));
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        qWarning("%s did not finish", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return false;
    }
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output != nullptr) {
        *output = text;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 qPrintable(text));
        return false;
    }
    return true;
}

struct SoundFile {
    SF_INFO info{};
    std::vector<short> samples;  // interleaved
    bool ok = false;
    QString error;
};

// Reads a whole file with libsndfile, independent of the code under test.
inline SoundFile readSoundFile(const QString& path) {
    SoundFile result;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &result.info);
    if (file == nullptr) {
        result.error = QString::fromUtf8(sf_strerror(nullptr));
        return result;
    }
    // A FLAC stream without samples states its length as unknown, so read in blocks.
    std::vector<short> block(size_t(4096 * result.info.channels));
    sf_count_t read;
    while ((read = sf_readf_short(file, block.data(), 4096)) > 0) {
        result.samples.insert(result.samples.end(), block.begin(),
                              block.begin() + read * result.info.channels);
    }
    sf_close(file);
    result.ok = true;
    return result;
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// First and last sample index whose magnitude exceeds `threshold` (of full scale); -1 if none.
inline std::pair<qint64, qint64> signalSpan(const std::vector<short>& samples, int channels,
                                            double threshold) {
    const int limit = int(threshold * 32768);
    qint64 first = -1;
    qint64 last = -1;
    const qint64 frames = qint64(samples.size()) / channels;
    for (qint64 frame = 0; frame < frames; ++frame) {
        if (std::abs(int(samples[size_t(frame * channels)])) > limit) {
            if (first < 0) {
                first = frame;
            }
            last = frame;
        }
    }
    return {first, last};
}

}  // namespace parlo::testing
