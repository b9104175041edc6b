#include "parlo_native_tools/audio/audio_decoder.h"
#include "parlo_native_tools/audio/media_data_reader.h"
#include "parlo_native_tools/audio/parlo_audio_player.h"
#include "parlo_native_tools/audio/parlo_audio_recorder.h"
#include "parlo_native_tools/audio/tests/test_support.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>

using namespace parlo;
using namespace parlo::testing;
using namespace std::chrono_literals;

namespace {

const InputDevice kVirtualMic{QStringLiteral("virtual_mic"), QStringLiteral("VirtualMic")};
constexpr double kSpeechThreshold = 0.02;  // of full scale

template <typename T>
QString failureOf(QCoro::Task<T>&& task) {
    try {
        tamber::testing::waitFor(std::move(task));
    } catch (const AudioError& error) {
        return error.message();
    }
    return QString();
}

// Feeds a file into the virtual microphone and waits until it has been played.
bool playIntoMicrophone(const QString& path) {
    QProcess paplay;
    paplay.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&paplay, &QProcess::finished);
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), path});
    if (!paplay.waitForStarted(10000)) {
        qWarning("paplay (pulseaudio-utils) could not be started");
        return false;
    }
    // The event loop keeps running meanwhile, so capture goes on.
    if (!finished.wait(60000) || paplay.exitCode() != 0) {
        qWarning("paplay failed: %s", paplay.readAll().constData());
        return false;
    }
    return true;
}

int peakOf(const std::vector<short>& samples) {
    int peak = 0;
    for (short sample : samples) {
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

struct LevelLog {
    QList<Amplitude> silence;
    QList<Amplitude> speech;
    bool speaking = false;
};

}  // namespace

class AudioDeviceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const auto devices = AudioCaptureEngine::currentInputDevices();
        QVERIFY2(devices.contains(kVirtualMic),
                 "The PulseAudio virtual microphone \"VirtualMic\" (source virtual_mic) is "
                 "missing; run the tests inside scripts/with-test-env");
        speech_ = dir_.filePath(QStringLiteral("speech.wav"));
        QVERIFY(runTool(QStringLiteral("espeak-ng"),
                        {QStringLiteral("-v"), QStringLiteral("de"), QStringLiteral("-w"), speech_,
                         QStringLiteral("Guten Morgen, dies ist eine Aufnahme zum Testen.")}));
        const SoundFile source = readSoundFile(speech_);
        QVERIFY2(source.ok, qPrintable(source.error));
        const auto span = signalSpan(source.samples, source.info.channels, kSpeechThreshold);
        QVERIFY(span.first >= 0);
        speechSpanMs_ = double(span.second - span.first) * 1000.0 / source.info.samplerate;
        QVERIFY(speechSpanMs_ > 1000);
    }

    void listsTheVirtualMicrophone() {
        ParloAudioRecorder recorder;
        const auto devices = tamber::testing::waitFor(recorder.listInputDevices());
        QVERIFY(devices.contains(kVirtualMic));
    }

    void recordsSpeechToCompleteFlacWithLevels() {
        ParloAudioRecorder recorder;
        auto log = std::make_shared<LevelLog>();
        auto levels = recorder.streamAmplitude(75ms).listen([log](const Amplitude& amplitude) {
            (log->speaking ? log->speech : log->silence).append(amplitude);
        });
        const QString path = dir_.filePath(QStringLiteral("speech.flac"));
        tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, kVirtualMic));
        QVERIFY(recorder.engine().isRecording());
        QTRY_VERIFY(log->silence.size() >= 4);
        log->speaking = true;
        QVERIFY(playIntoMicrophone(speech_));
        const auto stopped = tamber::testing::waitFor(recorder.stop());
        QCOMPARE(stopped, std::optional<QString>(path));
        QVERIFY(!recorder.engine().isRecording());

        const SoundFile file = readSoundFile(path);
        QVERIFY2(file.ok, qPrintable(file.error));
        QCOMPARE(file.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        QCOMPARE(file.info.samplerate, 16000);
        QCOMPARE(file.info.channels, 1);
        // The header's sample count is the decodable audio.
        QVERIFY(file.info.frames > 16000);
        QCOMPARE(qint64(file.samples.size()), qint64(file.info.frames));
        QVERIFY(
            runTool(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), path}));

        // The utterance arrives whole: its length in the recording matches the played audio.
        const auto span = signalSpan(file.samples, 1, kSpeechThreshold);
        QVERIFY2(span.first > 0,
                 qPrintable(QStringLiteral("the recording holds no speech (%1 frames, "
                                           "peak %2)")
                                .arg(file.info.frames)
                                .arg(peakOf(file.samples))));
        const double recordedSpanMs = double(span.second - span.first) * 1000.0 / 16000.0;
        QVERIFY2(std::abs(recordedSpanMs - speechSpanMs_) <= 50,
                 qPrintable(QStringLiteral("speech lasts %1 ms in the recording, %2 ms played")
                                .arg(recordedSpanMs)
                                .arg(speechSpanMs_)));

        const auto duration = tamber::testing::waitFor(
            MediaDataReader::getMediaDurationFromBytes(AudioEncoder::flac, readAll(path)));
        QCOMPARE(duration.count(), file.info.frames * 1000 / 16000);

        double loudestSilence = kSilenceDbfs;
        for (const auto& amplitude : log->silence) {
            loudestSilence = std::max(loudestSilence, amplitude.current);
        }
        double loudestSpeech = kSilenceDbfs;
        for (const auto& amplitude : log->speech) {
            loudestSpeech = std::max(loudestSpeech, amplitude.current);
        }
        QVERIFY2(loudestSilence < -60, qPrintable(QString::number(loudestSilence)));
        QVERIFY2(loudestSpeech > -30, qPrintable(QString::number(loudestSpeech)));
        QVERIFY(log->speech.last().max >= loudestSpeech);
    }

    void preWarmedStartRecordsOnlyFromStartAndKeepsTheBeginning() {
        ParloAudioRecorder recorder;
        QSignalSpy paused(&recorder.engine(), &AudioCaptureEngine::warmDevicePaused);
        tamber::testing::waitFor(recorder.preWarm(kVirtualMic));
        QVERIFY(recorder.engine().isWarm());
        // Audio heard while merely warm is not part of any recording.
        QVERIFY(playIntoMicrophone(speech_));
        // Once it has delivered, a warm device waits paused; the recording resumes it.
        QVERIFY(!paused.isEmpty() || paused.wait(5000));

        const QString path = dir_.filePath(QStringLiteral("warm.flac"));
        tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, kVirtualMic));
        QVERIFY(playIntoMicrophone(speech_));
        QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::optional<QString>(path));

        const SoundFile file = readSoundFile(path);
        QVERIFY2(file.ok, qPrintable(file.error));
        // One whole utterance: the one heard while warm would make the speech span longer, a
        // lost beginning shorter.
        const auto span = signalSpan(file.samples, 1, kSpeechThreshold);
        QVERIFY2(span.first >= 0, "the recording holds no speech");
        const double recordedSpanMs = double(span.second - span.first) * 1000.0 / 16000.0;
        QVERIFY2(std::abs(recordedSpanMs - speechSpanMs_) <= 50,
                 qPrintable(QStringLiteral("speech lasts %1 ms in the recording, %2 ms played")
                                .arg(recordedSpanMs)
                                .arg(speechSpanMs_)));
        // The device stays warm for the next recording after stop.
        QVERIFY(recorder.engine().isWarm());
    }

    void warmDeviceIsReleasedWhenNotUsed() {
        ParloAudioRecorder recorder;
        recorder.engine().setWarmIdleTimeout(200ms);
        QSignalSpy released(&recorder.engine(), &AudioCaptureEngine::warmDeviceReleased);
        tamber::testing::waitFor(recorder.preWarm(std::nullopt));
        QVERIFY(recorder.engine().isWarm());
        QVERIFY(released.wait(5000));
        QVERIFY(!recorder.engine().isWarm());
    }

    void startFailuresNameTheCauseAndRecorderRecovers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<QString>("error");
        const QString good = dir_.filePath(QStringLiteral("failure.flac"));
        QTest::newRow("vanished device")
            << good << QStringLiteral("no_such_microphone") << int(AudioEncoder::flac)
            << QStringLiteral("\"Gone Mic\" is not available");
        QTest::newRow("missing folder")
            << dir_.filePath(QStringLiteral("nowhere/x.flac")) << kVirtualMic.id
            << int(AudioEncoder::flac) << QStringLiteral("folder does not exist");
        QTest::newRow("full disk")
            << QStringLiteral("/dev/full") << kVirtualMic.id << int(AudioEncoder::flac)
            << QStringLiteral("No space left on device");
        QTest::newRow("aac") << good << kVirtualMic.id << int(AudioEncoder::aacLc)
                             << QStringLiteral("unsupported");
    }

    void startFailuresNameTheCauseAndRecorderRecovers() {
        QFETCH(QString, path);
        QFETCH(QString, deviceId);
        QFETCH(int, encoder);
        QFETCH(QString, error);
        ParloAudioRecorder recorder;
        const QString message = failureOf(recorder.start(
            path, AudioEncoder(encoder), InputDevice{deviceId, QStringLiteral("Gone Mic")}));
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(!recorder.engine().isRecording());
        QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::nullopt);

        tamber::testing::waitFor(recorder.reset());
        const QString good = dir_.filePath(QStringLiteral("after-failure.flac"));
        tamber::testing::waitFor(recorder.start(good, AudioEncoder::flac, kVirtualMic));
        QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::optional<QString>(good));
        QVERIFY(readSoundFile(good).ok);
    }

    void fileLimitReachedWhileRecordingFailsStop() {
        ParloAudioRecorder recorder;
        const QString path = dir_.filePath(QStringLiteral("limited.flac"));
        tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, kVirtualMic));
        // A file size limit makes the encoder's writes fail like a disk that fills up.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 8 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool played = playIntoMicrophone(speech_);
        const QString message = failureOf(recorder.stop());
        setrlimit(RLIMIT_FSIZE, &previous);
        QVERIFY(played);
        QVERIFY2(message.contains(QStringLiteral("File too large")), qPrintable(message));
        QVERIFY(!recorder.engine().isRecording());
        // The next recording works without a reset.
        const QString again = dir_.filePath(QStringLiteral("after-limit.flac"));
        tamber::testing::waitFor(recorder.start(again, AudioEncoder::flac, kVirtualMic));
        QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::optional<QString>(again));
        QVERIFY(readSoundFile(again).ok);
    }

    void secondStartWhileRecordingFails() {
        ParloAudioRecorder recorder;
        const QString path = dir_.filePath(QStringLiteral("first.flac"));
        tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, std::nullopt));
        const QString message = failureOf(recorder.start(
            dir_.filePath(QStringLiteral("second.flac")), AudioEncoder::flac, std::nullopt));
        QVERIFY2(message.contains(QStringLiteral("already in progress")), qPrintable(message));
        QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::optional<QString>(path));
    }

    void deviceDisappearingWhileRecordingFailsStop() {
        const InputDevice temporary{QStringLiteral("parlo_test_mic"),
                                    QStringLiteral("ParloTestMic")};
        ParloAudioRecorder recorder;
        auto seen = std::make_shared<QList<QList<InputDevice>>>();
        auto changes = recorder.onInputDevicesChanged().listen(
            [seen](const QList<InputDevice>& devices) { seen->append(devices); });
        QString output;
        QVERIFY(runTool(QStringLiteral("pactl"),
                        {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                         QStringLiteral("master=mic_feed.monitor"),
                         QStringLiteral("source_name=parlo_test_mic"),
                         QStringLiteral("source_properties=device.description=ParloTestMic")},
                        &output));
        const QString module = output.trimmed();
        // The list follows a device that comes...
        QTRY_VERIFY(!seen->isEmpty() && seen->last().contains(temporary));

        const QString path = dir_.filePath(QStringLiteral("lost.flac"));
        tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, temporary));
        QVERIFY(runTool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}));
        // ...and goes.
        QTRY_VERIFY(!seen->last().contains(temporary));
        const QString message = failureOf(recorder.stop());
        QVERIFY2(message.contains(QStringLiteral("ParloTestMic")), qPrintable(message));
        // What was captured before the loss is still a complete file.
        QVERIFY(readSoundFile(path).ok);
        QVERIFY(
            runTool(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), path}));

        tamber::testing::waitFor(recorder.reset());
        const QString again = dir_.filePath(QStringLiteral("after-loss.flac"));
        tamber::testing::waitFor(recorder.start(again, AudioEncoder::flac, kVirtualMic));
        QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::optional<QString>(again));
    }

    void disposeFinishesTheFile() {
        auto recorder = std::make_unique<ParloAudioRecorder>();
        const QString path = dir_.filePath(QStringLiteral("disposed.flac"));
        tamber::testing::waitFor(recorder->start(path, AudioEncoder::flac, kVirtualMic));
        tamber::testing::waitFor(recorder->dispose());
        QVERIFY(failureOf(recorder->start(path, AudioEncoder::flac, kVirtualMic))
                    .contains(QStringLiteral("disposed")));
        recorder.reset();
        QVERIFY(
            runTool(QStringLiteral("flac"), {QStringLiteral("-t"), QStringLiteral("-s"), path}));
    }

    void playerPlaysSeeksPausesAndCompletes() {
        const QString path = dir_.filePath(QStringLiteral("playback.flac"));
        {
            ParloAudioRecorder recorder;
            tamber::testing::waitFor(recorder.start(path, AudioEncoder::flac, kVirtualMic));
            QVERIFY(playIntoMicrophone(speech_));
            QCOMPARE(tamber::testing::waitFor(recorder.stop()), std::optional<QString>(path));
        }
        ParloAudioPlayer player;
        player.setReleaseMode(ReleaseMode::stop);
        auto states = std::make_shared<QList<PlayerState>>();
        auto positions = std::make_shared<QList<qint64>>();
        auto durations = std::make_shared<QList<qint64>>();
        auto completions = std::make_shared<int>(0);
        auto s1 = player.onPlayerStateChanged().listen(
            [states](PlayerState state) { states->append(state); });
        auto s2 = player.onPositionChanged().listen(
            [positions](std::chrono::milliseconds at) { positions->append(at.count()); });
        auto s3 = player.onDurationChanged().listen(
            [durations](std::chrono::milliseconds length) { durations->append(length.count()); });
        auto s4 =
            player.onPlayerComplete().listen([completions](std::monostate) { ++*completions; });

        const auto duration = tamber::testing::waitFor(
            player.setSourceDeviceFile(path, QStringLiteral("audio/flac")));
        const SoundFile file = readSoundFile(path);
        QCOMPARE(duration.count(), file.info.frames * 1000 / 16000);
        QTRY_COMPARE(*durations, QList<qint64>{duration.count()});
        QCOMPARE(player.state(), PlayerState::stopped);
        QCOMPARE(player.position(), std::optional(0ms));

        tamber::testing::waitFor(player.resume());
        QCOMPARE(player.state(), PlayerState::playing);
        QTRY_VERIFY(!positions->isEmpty() && positions->last() > 0);

        tamber::testing::waitFor(player.pause());
        QTRY_COMPARE(states->last(), PlayerState::paused);
        const auto pausedAt = player.position();
        QVERIFY(pausedAt && *pausedAt > 0ms);
        QTest::qWait(300);
        QCOMPARE(player.position(), pausedAt);

        tamber::testing::waitFor(player.seek(1000ms));
        QCOMPARE(player.position(), std::optional(1000ms));
        QTRY_COMPARE(positions->last(), qint64(1000));

        tamber::testing::waitFor(player.resume());
        QTRY_VERIFY_WITH_TIMEOUT(*completions == 1, int(duration.count()) + 10000);
        QTRY_COMPARE(states->last(), PlayerState::completed);
        QTRY_COMPARE(positions->last(), qint64(0));
        QCOMPARE(*states, (QList<PlayerState>{PlayerState::playing, PlayerState::paused,
                                              PlayerState::playing, PlayerState::completed}));
        // Release mode "stop": the source stays loaded and plays again from the start.
        QCOMPARE(player.duration(), std::optional(duration));
        tamber::testing::waitFor(player.resume());
        QCOMPARE(player.state(), PlayerState::playing);
        tamber::testing::waitFor(player.stop());
        QCOMPARE(player.state(), PlayerState::stopped);
        QCOMPARE(player.position(), std::optional(0ms));

        tamber::testing::waitFor(player.dispose());
        QVERIFY(failureOf(player.resume()).contains(QStringLiteral("disposed")));
    }

    void playerLoadFailuresNameTheCause_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file")
            << QStringLiteral("file:missing.flac") << QStringLiteral("audio/flac")
            << QStringLiteral("Cannot read the audio file");
        QTest::newRow("garbage bytes")
            << QStringLiteral("bytes:garbage") << QStringLiteral("audio/flac")
            << QStringLiteral("not valid FLAC");
        QTest::newRow("aac") << QStringLiteral("bytes:garbage") << QStringLiteral("audio/aac")
                             << QStringLiteral("unsupported");
    }

    void playerLoadFailuresNameTheCause() {
        QFETCH(QString, source);
        QFETCH(QString, mimeType);
        QFETCH(QString, error);
        ParloAudioPlayer player;
        QString message;
        if (source.startsWith(QLatin1String("file:"))) {
            message = failureOf(player.setSourceDeviceFile(dir_.filePath(source.mid(5)), mimeType));
        } else {
            message = failureOf(player.setSourceBytes(QByteArray(2048, 'x'), mimeType));
        }
        QVERIFY2(message.contains(error), qPrintable(message));
        QCOMPARE(player.duration(), std::nullopt);
        QVERIFY(failureOf(player.resume()).contains(QStringLiteral("No audio is loaded")));
    }

private:
    QTemporaryDir dir_;
    QString speech_;
    double speechSpanMs_ = 0;
};

QTEST_GUILESS_MAIN(AudioDeviceTest)
#include "audio_device_test.moc"
