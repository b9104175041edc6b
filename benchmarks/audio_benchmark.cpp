// Audio capture figures, measured on the default input device (the virtual microphone inside
// scripts/with-test-env):
//   1. start() to the first captured frame written by the encoder, with the device pre-warmed;
//   2. CPU time of the process per second of recorded audio, and of the FLAC encoder alone;
//   3. stop() to a complete, readable file.
// Usage: parlo_audio_benchmark [iterations]

#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_native_tools/audio/parlo_audio_recorder.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace parlo;
using namespace std::chrono_literals;

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const char* name, const std::vector<double>& values, const char* unit) {
    std::printf("%-44s median %8.2f %s  min %8.2f  max %8.2f  (n=%zu)\n", name, median(values),
                unit, *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), values.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    ParloAudioRecorder recorder;

    try {
        // 1. Warm start latency.
        tamber::testing::waitFor(recorder.preWarm(std::nullopt));
        runFor(300ms);
        std::vector<double> startToFirstFrame;
        std::vector<double> startCompletes;
        std::vector<double> stopToFile;
        for (int i = 0; i < iterations; ++i) {
            qint64 firstFrameAt = 0;
            QEventLoop waitFirst;
            auto connection = QObject::connect(
                &recorder.engine(), &AudioCaptureEngine::firstFrameWritten, [&](qint64 at) {
                    firstFrameAt = at;
                    waitFirst.quit();
                });
            const QString path = dir.filePath(QStringLiteral("bench-%1.flac").arg(i));
            const qint64 begin = steadyNs();
            tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, std::nullopt));
            startCompletes.push_back(double(steadyNs() - begin) / 1e6);
            if (firstFrameAt == 0) {
                QTimer::singleShot(2s, &waitFirst, &QEventLoop::quit);
                waitFirst.exec();
            }
            QObject::disconnect(connection);
            if (firstFrameAt == 0) {
                std::fprintf(stderr, "no audio arrived within 2 s\n");
                return 1;
            }
            startToFirstFrame.push_back(double(firstFrameAt - begin) / 1e6);
            runFor(500ms);
            const qint64 stopBegin = steadyNs();
            tamber::testing::waitFor(recorder.stop());
            stopToFile.push_back(double(steadyNs() - stopBegin) / 1e6);
            runFor(100ms);
        }
        report("start() completes (warm)", startCompletes, "ms");
        report("start() to first frame written (warm)", startToFirstFrame, "ms");
        report("stop() to complete file", stopToFile, "ms");

        // 2. CPU cost of recording: the process while recording vs. while only warm.
        const auto measured = 5s;
        double idleCpu = processCpuSeconds();
        runFor(measured);
        idleCpu = processCpuSeconds() - idleCpu;
        tamber::testing::waitFor(recorder.start(dir.filePath(QStringLiteral("cpu.flac")),
                                                AudioEncoder::flac, std::nullopt));
        auto levels = recorder.streamAmplitude(75ms).listen([](const Amplitude&) {});
        double recordingCpu = processCpuSeconds();
        runFor(measured);
        recordingCpu = processCpuSeconds() - recordingCpu;
        tamber::testing::waitFor(recorder.stop());
        const double seconds = std::chrono::duration<double>(measured).count();
        std::printf("%-44s %8.3f %% of one core (warm only: %.3f %%)\n",
                    "CPU while recording (whole process)", 100 * recordingCpu / seconds,
                    100 * idleCpu / seconds);

        // FLAC encoder alone: 60 s of a tone with noise.
        QByteArray pcm(16000 * 60 * 2, Qt::Uninitialized);
        auto* samples = reinterpret_cast<qint16*>(pcm.data());
        quint32 seed = 1;
        for (int i = 0; i < 16000 * 60; ++i) {
            seed = seed * 1664525u + 1013904223u;
            samples[i] =
                qint16(6000 * std::sin(2 * M_PI * 220.0 * i / 16000.0) + int(seed >> 24) - 128);
        }
        const double encodeBegin = processCpuSeconds();
        auto writer = AudioFileWriter::open(dir.filePath(QStringLiteral("encode.flac")),
                                            AudioEncoder::flac, 16000, 1);
        for (qsizetype offset = 0; offset < pcm.size(); offset += 1600) {
            writer->write(pcm.mid(offset, 1600));
        }
        writer->close();
        const double encodeCpu = processCpuSeconds() - encodeBegin;
        std::printf("%-44s %8.3f ms CPU per s of audio (%.0fx real time)\n",
                    "FLAC encoder alone (100 ms chunks)", 1000 * encodeCpu / 60, 60 / encodeCpu);
    } catch (const AudioError& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(error.message()));
        return 1;
    }
    tamber::testing::waitFor(recorder.dispose());
    return 0;
}
