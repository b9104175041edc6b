// Audio capture figures, measured on the default input device (the virtual microphone inside
// scripts/with-test-env):
//   1. start() to the first captured frame written by the encoder, with the device pre-warmed
//      (paused and waiting) and cold (released after idling, opened again by start());
//   2. CPU time of the process per second of recorded audio, beside parecord writing FLAC from
//      the same source at the same time, and of the FLAC encoder alone; the process while warm
//      and idle;
//   3. stop() to a complete, readable file.
// Usage: parlo_audio_benchmark [iterations]

#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_native_tools/audio/parlo_audio_recorder.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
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

// CPU time of another process in seconds, summed over its threads (nanosecond resolution).
double otherProcessCpuSeconds(qint64 pid) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly)) {
            total += QString::fromLatin1(stat.readAll()).section(QLatin1Char(' '), 0, 0).toDouble();
        }
    }
    return total / 1e9;
}

// Per thread of a process: CPU seconds and context switches (voluntary + involuntary) so far.
struct ThreadUsage {
    double cpuSeconds = 0;
    qint64 switches = 0;
};

QMap<QString, ThreadUsage> threadUsage(qint64 pid) {
    QMap<QString, ThreadUsage> usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* file) {
            QFile f(tasks.filePath(task + QLatin1Char('/') + QLatin1String(file)));
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        };
        ThreadUsage& entry = usage[read("comm").trimmed()];
        entry.cpuSeconds += read("schedstat").section(QLatin1Char(' '), 0, 0).toDouble() / 1e9;
        for (const QString& line : read("status").split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("ctxt_switches:"))) {
                entry.switches += line.section(QLatin1Char(':'), 1).trimmed().toLongLong();
            }
        }
    }
    return usage;
}

// Where a process spent a measured interval, per thread name, per second of it.
void printThreadUsage(const char* who, const QMap<QString, ThreadUsage>& before,
                      const QMap<QString, ThreadUsage>& after, double seconds) {
    for (auto it = after.begin(); it != after.end(); ++it) {
        const ThreadUsage earlier = before.value(it.key());
        const double cpu = it->cpuSeconds - earlier.cpuSeconds;
        const qint64 switches = it->switches - earlier.switches;
        if (cpu <= 0 && switches <= 0) {
            continue;
        }
        std::printf("  %-10s thread %-22s %8.3f ms CPU/s %6.0f switches/s\n", who,
                    qPrintable(it.key()), 1000 * cpu / seconds, double(switches) / seconds);
    }
}

// Counts the emissions of a signal, and waits for the next one not yet waited for.
class SignalCounter {
public:
    template <typename Sender, typename Signal>
    SignalCounter(const Sender* sender, Signal signal) {
        connection_ = QObject::connect(sender, signal, [this] {
            ++count_;
            if (loop_) {
                loop_->quit();
            }
        });
    }
    ~SignalCounter() { QObject::disconnect(connection_); }

    // True when an emission beyond those already taken came within `limit`.
    bool takeNext(std::chrono::milliseconds limit) {
        if (count_ == taken_) {
            QEventLoop loop;
            loop_ = &loop;
            QTimer::singleShot(limit, &loop, &QEventLoop::quit);
            loop.exec();
            loop_ = nullptr;
        }
        if (count_ == taken_) {
            return false;
        }
        taken_ = count_;
        return true;
    }

private:
    QMetaObject::Connection connection_;
    QEventLoop* loop_ = nullptr;
    int count_ = 0;
    int taken_ = 0;
};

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

    // One dictation: start(), its first frame written, 500 ms of audio, stop(); appends the
    // figures and tells whether audio arrived within 5 s.
    std::vector<double> startCompletes;
    std::vector<double> stopToFile;
    auto dictate = [&](int index, std::vector<double>& toFirstFrame) {
        qint64 firstFrameAt = 0;
        QEventLoop waitFirst;
        auto connection = QObject::connect(
            &recorder.engine(), &AudioCaptureEngine::firstFrameWritten, [&](qint64 at) {
                firstFrameAt = at;
                waitFirst.quit();
            });
        const QString path = dir.filePath(QStringLiteral("bench-%1.flac").arg(index));
        const qint64 begin = steadyNs();
        tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, std::nullopt));
        startCompletes.push_back(double(steadyNs() - begin) / 1e6);
        if (firstFrameAt == 0) {
            QTimer::singleShot(5s, &waitFirst, &QEventLoop::quit);
            waitFirst.exec();
        }
        QObject::disconnect(connection);
        if (firstFrameAt == 0) {
            return false;
        }
        toFirstFrame.push_back(double(firstFrameAt - begin) / 1e6);
        runFor(500ms);
        const qint64 stopBegin = steadyNs();
        tamber::testing::waitFor(recorder.stop());
        stopToFile.push_back(double(steadyNs() - stopBegin) / 1e6);
        return true;
    };

    try {
        // 1. Start latency, warm: the device delivers, then pauses until the next recording.
        AudioCaptureEngine& engine = recorder.engine();
        SignalCounter paused(&engine, &AudioCaptureEngine::warmDevicePaused);
        SignalCounter released(&engine, &AudioCaptureEngine::warmDeviceReleased);
        std::vector<double> startToFirstFrame;
        for (int i = 0; i < iterations; ++i) {
            if (i == 0) {
                tamber::testing::waitFor(recorder.preWarm(std::nullopt));
            }
            if (!paused.takeNext(5s)) {
                std::fprintf(stderr, "the warm device did not pause within 5 s\n");
                return 1;
            }
            if (!dictate(i, startToFirstFrame)) {
                std::fprintf(stderr, "no audio arrived within 5 s\n");
                return 1;
            }
        }
        // Cold: the device was released after idling, start() opens it again.
        std::vector<double> coldStartToFirstFrame;
        const auto idleTimeout = engine.warmIdleTimeout();
        engine.setWarmIdleTimeout(1ms);
        for (int i = 0; i < std::max(3, iterations / 4); ++i) {
            if (engine.isWarm() && !released.takeNext(5s)) {
                std::fprintf(stderr, "the warm device was not released\n");
                return 1;
            }
            if (!dictate(iterations + i, coldStartToFirstFrame)) {
                std::fprintf(stderr, "no audio arrived within 5 s of a cold start\n");
                return 1;
            }
        }
        engine.setWarmIdleTimeout(idleTimeout);
        tamber::testing::waitFor(recorder.preWarm(std::nullopt));
        paused.takeNext(5s);
        report("start() completes (warm)", startCompletes, "ms");
        report("start() to first frame written (warm)", startToFirstFrame, "ms");
        report("start() to first frame written (cold)", coldStartToFirstFrame, "ms");
        report("stop() to complete file", stopToFile, "ms");

        // 2. CPU cost of recording: the process while warm and idle, then while recording with
        // levels shown, beside parecord recording FLAC from the same source at the same time.
        const auto measured = 5s;
        double idleCpu = processCpuSeconds();
        runFor(measured);
        idleCpu = processCpuSeconds() - idleCpu;
        QProcess parecord;
        parecord.start(QStringLiteral("parecord"),
                       {QStringLiteral("--file-format=flac"), QStringLiteral("--rate=16000"),
                        QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"),
                        dir.filePath(QStringLiteral("parecord.flac"))});
        const bool peer = parecord.waitForStarted();
        tamber::testing::waitFor(recorder.start(dir.filePath(QStringLiteral("cpu.flac")),
                                                AudioEncoder::flac, std::nullopt));
        auto levels = recorder.streamAmplitude(75ms).listen([](const Amplitude&) {});
        double recordingCpu = processCpuSeconds();
        double peerCpu = peer ? otherProcessCpuSeconds(parecord.processId()) : 0;
        const auto ownThreadsBefore = threadUsage(QCoreApplication::applicationPid());
        const auto peerThreadsBefore =
            peer ? threadUsage(parecord.processId()) : QMap<QString, ThreadUsage>();
        runFor(measured);
        recordingCpu = processCpuSeconds() - recordingCpu;
        const auto ownThreadsAfter = threadUsage(QCoreApplication::applicationPid());
        const auto peerThreadsAfter =
            peer ? threadUsage(parecord.processId()) : QMap<QString, ThreadUsage>();
        if (peer) {
            peerCpu = otherProcessCpuSeconds(parecord.processId()) - peerCpu;
            parecord.terminate();
            parecord.waitForFinished();
        }
        tamber::testing::waitFor(recorder.stop());
        const double seconds = std::chrono::duration<double>(measured).count();
        std::printf("%-44s %8.3f ms CPU per s of audio\n", "recording (whole process, levels shown)",
                    1000 * recordingCpu / seconds);
        if (peer) {
            std::printf("%-44s %8.3f ms CPU per s of audio (Parlo: %.2fx)\n",
                        "parecord, same source, same time", 1000 * peerCpu / seconds,
                        recordingCpu / std::max(peerCpu, 1e-9));
        } else {
            std::printf("parecord is not installed: no peer figure\n");
        }
        printThreadUsage("Parlo", ownThreadsBefore, ownThreadsAfter, seconds);
        printThreadUsage("parecord", peerThreadsBefore, peerThreadsAfter, seconds);
        std::printf("%-44s %8.3f %% of one core\n", "warm and idle (whole process)",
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
