#include "parlo_native_tools/audio/amplitude_calculator.h"
#include "parlo_native_tools/audio/audio_decoder.h"
#include "parlo_native_tools/audio/audio_file_writer.h"
#include "parlo_native_tools/audio/media_data_reader.h"
#include "parlo_native_tools/audio/parlo_audio_vu_meter.h"
#include "parlo_native_tools/audio/tests/test_support.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>

using namespace parlo;
using namespace parlo::testing;
using namespace std::chrono_literals;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameValue(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return std::abs(a - b) < 1e-9;
}

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AudioError& error) {
        return error.message();
    }
    return QString();
}

QByteArray sine(int frames, int amplitude = 8000) {
    QByteArray pcm(frames * int(sizeof(qint16)), Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        samples[i] = qint16(amplitude * std::sin(2 * M_PI * 440.0 * i / 16000.0));
    }
    return pcm;
}

}  // namespace

class AudioTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void amplitudeCalculator_data() {
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("above full scale is clamped") << QList<double>{5} << QList<double>{1};
        QTest::newRow("full scale") << QList<double>{0} << QList<double>{1};
        QTest::newRow("lower bound") << QList<double>{-60} << QList<double>{0};
        QTest::newRow("below lower bound") << QList<double>{-90} << QList<double>{0};
        QTest::newRow("half way") << QList<double>{-30} << QList<double>{0.5};
        QTest::newRow("steady level")
            << QList<double>{-30, -30, -30} << QList<double>{0.5, 0.5, 0.5};
        QTest::newRow("jump after silence")
            << QList<double>{-60, -60, 0} << QList<double>{0, 0, 0.6};
        QTest::newRow("smoothing uses earlier results")
            << QList<double>{-60, -60, 0, 0} << QList<double>{0, 0, 0.6, 0.78};
        QTest::newRow("drop after loud start")
            << QList<double>{0, -60, -60} << QList<double>{1, 0, 0.1};
        QTest::newRow("not a number passes through") << QList<double>{kNaN} << QList<double>{kNaN};
        QTest::newRow("not a number while smoothing")
            << QList<double>{-30, -30, kNaN, -30} << QList<double>{0.5, 0.5, kNaN, kNaN};
    }

    void amplitudeCalculator() {
        QFETCH(QList<double>, readings);
        QFETCH(QList<double>, expected);
        AmplitudeCalculator calculator;
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const double value = calculator.addValue(readings[i]);
            QVERIFY2(sameValue(value, expected[i]),
                     qPrintable(QStringLiteral("reading %1 gave %2, expected %3")
                                    .arg(i)
                                    .arg(value)
                                    .arg(expected[i])));
        }
    }

    void amplitudeHistoryKeepsLast200() {
        AmplitudeCalculator calculator;
        QList<double> results;
        for (int i = 0; i < 250; ++i) {
            results.append(calculator.addValue(-60.0 + (i % 61)));
        }
        QCOMPARE(calculator.history().size(), 200);
        // Every entry is the result returned for it, so the history is the last 200 results.
        QCOMPARE(calculator.history(), results.mid(50));
    }

    void writerProducesCompleteFlac() {
        const QString path = dir_.filePath(QStringLiteral("written.flac"));
        auto writer = AudioFileWriter::open(path, AudioEncoder::flac, 16000, 1);
        const QByteArray first = sine(4000);
        const QByteArray second = sine(12001, 20000);
        writer->write(first);
        writer->write(second);
        QCOMPARE(writer->close(), QString());
        QCOMPARE(writer->framesWritten(), 16001);

        const SoundFile file = readSoundFile(path);
        QVERIFY2(file.ok, qPrintable(file.error));
        QCOMPARE(file.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        QCOMPARE(file.info.samplerate, 16000);
        QCOMPARE(file.info.channels, 1);
        QCOMPARE(file.info.frames, 16001);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(file.samples.data()),
                            qsizetype(file.samples.size() * sizeof(short))),
                 first + second);
        QVERIFY(
            runTool(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), path}));
    }

    void writerFailuresNameTheCause_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<QString>("openError");
        QTest::addColumn<QString>("writeError");
        QTest::newRow("missing folder")
            << dir_.filePath(QStringLiteral("missing/x.flac")) << int(AudioEncoder::flac)
            << QStringLiteral("folder does not exist") << QString();
        QTest::newRow("path is a folder") << dir_.path() << int(AudioEncoder::flac)
                                          << QStringLiteral("Is a directory") << QString();
        QTest::newRow("aac is not recorded")
            << dir_.filePath(QStringLiteral("x.m4a")) << int(AudioEncoder::aacLc)
            << QStringLiteral("unsupported") << QString();
        QTest::newRow("full disk, WAV") << QStringLiteral("/dev/full") << int(AudioEncoder::wav)
                                        << QStringLiteral("No space left on device") << QString();
        QTest::newRow("full disk, FLAC") << QStringLiteral("/dev/full") << int(AudioEncoder::flac)
                                         << QStringLiteral("No space left on device") << QString();
        // A file size limit makes writes fail part way, like a disk filling up while recording.
        QTest::newRow("disk fills while writing")
            << dir_.filePath(QStringLiteral("limited.flac")) << int(AudioEncoder::flac) << QString()
            << QStringLiteral("File too large");
    }

    void writerFailuresNameTheCause() {
        QFETCH(QString, path);
        QFETCH(int, encoder);
        QFETCH(QString, openError);
        QFETCH(QString, writeError);
        std::unique_ptr<AudioFileWriter> writer;
        const QString opening =
            errorOf([&] { writer = AudioFileWriter::open(path, AudioEncoder(encoder), 16000, 1); });
        if (!openError.isEmpty()) {
            QVERIFY2(opening.contains(openError), qPrintable(opening));
            return;
        }
        QVERIFY2(opening.isEmpty(), qPrintable(opening));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 32 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        for (int i = 0; i < 20; ++i) {
            writer->write(sine(16000, 20000 - i * 500));
        }
        const QString closing = writer->close();
        setrlimit(RLIMIT_FSIZE, &previous);
        QVERIFY2(closing.contains(writeError), qPrintable(closing));
    }

    void durationFromBytes_data() {
        QTest::addColumn<QStringList>("soxArguments");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<qint64>("milliseconds");
        QTest::newRow("3.2 s FLAC")
            << QStringList{QStringLiteral("-r"),      QStringLiteral("16000"), QStringLiteral("-c"),
                           QStringLiteral("1"),       QStringLiteral("-b"),    QStringLiteral("16"),
                           QStringLiteral("OUT.flac")}
            << QStringLiteral("audio/flac") << qint64(3200);
        QTest::newRow("1.5 s stereo WAV at 44.1 kHz")
            << QStringList{QStringLiteral("-r"),     QStringLiteral("44100"), QStringLiteral("-c"),
                           QStringLiteral("2"),      QStringLiteral("-b"),    QStringLiteral("16"),
                           QStringLiteral("OUT.wav")}
            << QStringLiteral("audio/wav") << qint64(1500);
    }

    void durationFromBytes() {
        QFETCH(QStringList, soxArguments);
        QFETCH(QString, mimeType);
        QFETCH(qint64, milliseconds);
        const QString out = dir_.filePath(soxArguments.last());
        soxArguments.last() = out;
        const QString seconds = QString::number(double(milliseconds) / 1000.0);
        QVERIFY(runTool(QStringLiteral("sox"),
                        QStringList{QStringLiteral("-n")} + soxArguments +
                            QStringList{QStringLiteral("synth"), seconds, QStringLiteral("sine"),
                                        QStringLiteral("440")}));
        const auto duration = tamber::testing::waitFor(
            MediaDataReader::getMediaDurationFromBytes(mimeType, readAll(out)));
        QCOMPARE(duration.count(), milliseconds);
    }

    void emptyRecordingIsAValidFile() {
        const QString path = dir_.filePath(QStringLiteral("empty.flac"));
        auto writer = AudioFileWriter::open(path, AudioEncoder::flac, 16000, 1);
        QCOMPARE(writer->close(), QString());
        const SoundFile file = readSoundFile(path);
        QVERIFY2(file.ok, qPrintable(file.error));
        QVERIFY(file.samples.empty());
        QVERIFY(
            runTool(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), path}));
    }

    void durationOfOwnRecordingFile() {
        const QString path = dir_.filePath(QStringLiteral("own.flac"));
        auto writer = AudioFileWriter::open(path, AudioEncoder::flac, 16000, 1);
        writer->write(sine(16000 * 3 + 3200));
        QCOMPARE(writer->close(), QString());
        const auto duration = tamber::testing::waitFor(
            MediaDataReader::getMediaDurationFromBytes(AudioEncoder::flac, readAll(path)));
        QCOMPARE(duration, 3200ms);
    }

    void durationFailures_data() {
        QTest::addColumn<QString>("bytesKind");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("error");
        QTest::newRow("garbage") << QStringLiteral("garbage") << QStringLiteral("audio/flac")
                                 << QStringLiteral("not valid FLAC");
        QTest::newRow("empty") << QStringLiteral("empty") << QStringLiteral("audio/flac")
                               << QStringLiteral("empty");
        QTest::newRow("WAV given as FLAC") << QStringLiteral("wav") << QStringLiteral("audio/flac")
                                           << QStringLiteral("not valid FLAC");
        QTest::newRow("FLAC given as WAV") << QStringLiteral("flac") << QStringLiteral("audio/wav")
                                           << QStringLiteral("not valid WAV");
        QTest::newRow("cut FLAC") << QStringLiteral("cut") << QStringLiteral("audio/flac")
                                  << QStringLiteral("FLAC");
        QTest::newRow("AAC") << QStringLiteral("flac") << QStringLiteral("audio/aac")
                             << QStringLiteral("unsupported");
        QTest::newRow("unknown type") << QStringLiteral("flac") << QStringLiteral("audio/ogg")
                                      << QStringLiteral("unsupported");
    }

    void durationFailures() {
        QFETCH(QString, bytesKind);
        QFETCH(QString, mimeType);
        QFETCH(QString, error);
        QByteArray bytes;
        if (bytesKind == QLatin1String("garbage")) {
            for (int i = 0; i < 4096; ++i) {
                bytes.append(char((i * 7919) % 251));
            }
        } else if (bytesKind != QLatin1String("empty")) {
            const QString kind =
                bytesKind == QLatin1String("wav") ? QStringLiteral("wav") : QStringLiteral("flac");
            const QString path = dir_.filePath(QStringLiteral("failure.") + kind);
            auto writer = AudioFileWriter::open(
                path, kind == QLatin1String("wav") ? AudioEncoder::wav : AudioEncoder::flac, 16000,
                1);
            writer->write(sine(32000, 20000));
            QCOMPARE(writer->close(), QString());
            bytes = readAll(path);
            if (bytesKind == QLatin1String("cut")) {
                bytes.truncate(bytes.size() / 2);
            }
        }
        QString message;
        try {
            const auto duration = tamber::testing::waitFor(
                MediaDataReader::getMediaDurationFromBytes(mimeType, bytes));
            QFAIL(qPrintable(QStringLiteral("returned %1 ms").arg(duration.count())));
        } catch (const AudioError& failure) {
            message = failure.message();
        }
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    void vuMeterDrawsLatestLevel() {
        tamber::DataSubject<QList<double>> levels(QList<double>{});
        ParloAudioVuMeter meter(levels);
        QCOMPARE(meter.size(), QSize(48, 48));
        const QColor grey = QColor::fromRgba(0xFF373737);

        QImage image = meter.grab().toImage();
        // No value yet: the whole gradient shows, green at the bottom, red at the top.
        QVERIFY(image.pixelColor(24, 47).green() > 200 && image.pixelColor(24, 47).red() < 60);
        QVERIFY(image.pixelColor(24, 0).red() > 200 && image.pixelColor(24, 0).green() < 60);

        levels.add({0.1, 0.5});
        QTRY_COMPARE(meter.value(), 0.5);
        image = meter.grab().toImage();
        QCOMPARE(image.pixelColor(24, 47), grey);
        QCOMPARE(image.pixelColor(24, 25), grey);
        QVERIFY(image.pixelColor(24, 22) != grey);
        QVERIFY(image.pixelColor(24, 0).red() > 200);

        // An empty list keeps the last drawn value.
        levels.add({});
        levels.add({1.0});
        QTRY_COMPARE(meter.value(), 1.0);
        image = meter.grab().toImage();
        QCOMPARE(image.pixelColor(24, 0), grey);
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(AudioTest)
#include "audio_test.moc"
