// The devserver's speech engine: model load time, real-time factor (seconds of audio recognised
// per second of processing, decoding and resampling included) and memory. Arguments: optionally
// a recording of 16 kHz mono 16-bit samples without a header (default: the recogniser's "go
// forward ten meters") and the number of runs (default 10).
#include "devserver/speech/pocketsphinx_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using parlo::devserver::PocketsphinxEngine;
using parlo::devserver::TranscriptionInput;

// The samples in a WAV file, as a client uploads them.
QByteArray wavFile(const QByteArray& samples) {
    // Builds the 44-byte PCM WAV header for the raw samples: the format chunk, then the data
    // chunk.
    QByteArray header(44, '\0');
    char* h = header.data();
    const auto put32 = [](char* at, quint32 value) { qToLittleEndian(value, at); };
    const auto put16 = [](char* at, quint16 value) { qToLittleEndian(value, at); };
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 44 - 8 = 36 header bytes plus the
    // samples.
    put32(h + 4, quint32(36 + samples.size()));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, 16000);
    // Byte rate is 16000 samples/s × 1 channel × 2 bytes = 32000; the block align below is 1
    // channel × 2 bytes.
    put32(h + 28, 32000);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, quint32(samples.size()));
    return header + samples;
}

// Reads one kB figure from /proc/self/status: for "VmRSS:   51234 kB" the field is cut off, the
// rest trimmed and the first word, 51234, returned; -1 when the file cannot be read or the field
// is absent.
qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(std::strlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString path =
        arguments.value(1, QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    // A runs argument that is not a number gives 0, which the check below rejects with status 2.
    const int runs = arguments.value(2, QStringLiteral("10")).toInt();
    QFile recording(path);
    if (!recording.open(QIODevice::ReadOnly) || runs <= 0) {
        std::fprintf(stderr, "Cannot read %s (Debian package pocketsphinx-testdata)\n",
                     qPrintable(path));
        return 2;
    }
    const QByteArray samples = recording.readAll();
    // Two bytes per sample: 64000 bytes are 32000 samples, or 2.0 s at 16 kHz; an odd trailing
    // byte is dropped.
    const double audioSeconds = double(samples.size() / 2) / 16000.0;
    const qint64 baseKiB = statusKiB("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    QString error;
    auto engine = PocketsphinxEngine::load(PocketsphinxEngine::defaultModelDir(), &error);
    if (!engine) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double loadMs = clock.nsecsElapsed() / 1e6;
    const qint64 loadedKiB = statusKiB("VmRSS:");

    // The WAV wrapping happens once here, so the timed runs include only transcription.
    TranscriptionInput input{wavFile(samples), "audio/wav", QStringLiteral("en"), true};
    std::vector<double> factors;
    QString text;
    for (int run = 0; run < runs; ++run) {
        clock.restart();
        text = engine->transcribe(input).text;
        // Audio seconds over processing seconds: 2.0 s of audio transcribed in 0.25 s gives a
        // factor of 8.0.
        factors.push_back(audioSeconds / (clock.nsecsElapsed() / 1e9));
    }
    std::sort(factors.begin(), factors.end());
    std::printf("recording: %.2f s of audio, %d runs; transcript: \"%s\"\n", audioSeconds, runs,
                qPrintable(text));
    std::printf("model load: %.0f ms\n", loadMs);
    std::printf("real-time factor (audio s per processing s): median %.1f, min %.1f, max %.1f\n",
                factors[factors.size() / 2], factors.front(), factors.back());
    // VmHWM is the peak resident size, so it includes the transcription runs, not only the model
    // load.
    std::printf("resident memory: %.1f MB before the model, %.1f MB loaded, peak %.1f MB\n",
                baseKiB / 1024.0, loadedKiB / 1024.0, statusKiB("VmHWM:") / 1024.0);
    return 0;
}
