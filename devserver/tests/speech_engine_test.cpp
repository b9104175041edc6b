/*
 * Runs the dev server's speech path end to end against a real Pocketsphinx engine. The test reads
 * a raw 16 kHz recording and re-encodes it in memory through libsndfile's virtual I/O as WAV or
 * FLAC, at other rates and channel counts. It wraps the audio in a hand-built multipart POST,
 * sends it over a raw socket, and reads the status and JSON body back from the reply. initTestCase
 * must run first, because it fills the sample buffer, starts the server and signs up the user
 * whose token every upload carries. The spoken-command rows call applySpokenCommands directly and
 * do not go through the server.
 */
#include "devserver/dev_server.h"
#include "devserver/speech/pocketsphinx_engine.h"
#include "devserver/speech/spoken_commands.h"

#include "tamber_auth/openapi/openapi.h"
#include "tamber_http/testing/raw_exchange.h"
#include "tamber_utils/testing/wait_for.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <sndfile.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace parlo::devserver;
using tamber::http::testing::rawExchange;

namespace {

// A man saying "go forward ten meters": 16 kHz, mono, 16-bit, no header.
constexpr char kRecording[] = "/usr/share/pocketsphinx/test/data/goforward.raw";

// A growable byte buffer and a current position. libsndfile's user pointer carries it, and the
// five callbacks below share it.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t offset = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<MemoryFile*>(user)->bytes.size();
}
// Any whence other than SEEK_SET or SEEK_CUR is measured from the end. For example, offset -4 on a
// 44-byte buffer with SEEK_END moves to 40.
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    file->offset = whence == SEEK_SET   ? offset
                   : whence == SEEK_CUR ? file->offset + offset
                                        : file->bytes.size() + offset;
    return file->offset;
}
sf_count_t memoryRead(void* buffer, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Clamps the read to the bytes left after the position, so a read at the end returns 0. For
    // example, with 100 bytes, offset 90 and count 16, it copies 10.
    const sf_count_t n = std::min<sf_count_t>(count, file->bytes.size() - file->offset);
    std::memcpy(buffer, file->bytes.constData() + file->offset, size_t(n));
    file->offset += n;
    return n;
}
sf_count_t memoryWrite(const void* buffer, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Grows the buffer only when the write runs past its end. A write after a seek back overwrites
    // in place, so a header can be rewritten after the samples.
    if (file->bytes.size() < file->offset + count) {
        file->bytes.resize(qsizetype(file->offset + count));
    }
    std::memcpy(file->bytes.data() + file->offset, buffer, size_t(count));
    file->offset += count;
    return count;
}
sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->offset;
}

// The 16 kHz mono samples written as a file of this format, rate and channel count (each
// channel the same; other rates by repeating or dropping samples, which keeps the words).
QByteArray encode(const std::vector<short>& samples, int format, int rate, int channels) {
    std::vector<short> frames;
    // Output frame count scales with the rate. 16000 samples written at 44100 Hz give 44100
    // frames, and frame i takes source sample i*16000/44100, so each sample is repeated two or
    // three times.
    const size_t count = size_t(double(samples.size()) * rate / 16000);
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Pushes one value per channel, which interleaves the frames. The min only guards
            // rounding at the end. With no samples, count is 0 and this line never runs.
            frames.push_back(samples[std::min(samples.size() - 1, i * 16000 / size_t(rate))]);
        }
    }
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // The container type from the caller is combined with 16-bit PCM samples.
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) {
        // An empty array comes back when libsndfile refuses the format.
        return {};
    }
    // Counts are in frames, not shorts: frames holds count*channels values.
    sf_writef_short(file, frames.data(), sf_count_t(count));
    // Closing finishes the encoded data in memory, so the bytes are read only after it.
    sf_close(file);
    return memory.bytes;
}

// Builds a complete HTTP/1.1 upload: enable_postprocessing, a fixed transcript_requested_at, an
// optional language, then the audio as the "file" part with the given media type. Content-Length
// is computed from the finished body. Connection: close lets a client see the answer end when the
// socket disconnects.
QByteArray uploadRequest(const QString& token, const QByteArray& audio, const QByteArray& mediaType,
                         bool postprocess, const QByteArray& language = {}) {
    const QByteArray boundary = "speech-test-boundary";
    QByteArray body = "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"enable_postprocessing\"\r\n\r\n" +
                      (postprocess ? "true" : "false") + "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"transcript_requested_at\"\r\n"
                      "\r\n2026-12-16T18:00:00Z\r\n";
    // An empty language leaves the field out, which is how the "no language" row is sent.
    if (!language.isEmpty()) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\n" +
                language + "\r\n";
    }
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"r\"\r\nContent-Type: " +
            mediaType + "\r\n\r\n" + audio + "\r\n--" + boundary + "--\r\n";
    return "POST /main/v1/transcribe HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8() +
           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct Answer {
    int status = 0;
    QJsonObject body;
};

// The status is the second space-separated word of the first line, so "HTTP/1.1 413 Payload Too
// Large" gives 413. The body is parsed as JSON after the blank line; a body that is not a JSON
// object gives an empty object.
Answer parseAnswer(const QByteArray& raw) {
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    return {raw.left(raw.indexOf('\r')).split(' ').value(1).toInt(),
            QJsonDocument::fromJson(raw.mid(headEnd + 4)).object()};
}

}  // namespace

class SpeechEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QFile recording(QString::fromLatin1(kRecording));
        QVERIFY2(recording.open(QIODevice::ReadOnly),
                 "the test recording is missing (Debian package pocketsphinx-testdata)");
        const QByteArray raw = recording.readAll();
        // Two bytes per sample in host byte order; an odd trailing byte is dropped.
        speech_.resize(size_t(raw.size()) / 2);
        std::memcpy(speech_.data(), raw.constData(), speech_.size() * 2);

        QString error;
        // Engine load failures report their reason through error, and the test prints it.
        auto engine = PocketsphinxEngine::load(PocketsphinxEngine::defaultModelDir(), &error);
        QVERIFY2(engine, qPrintable(error));
        server_ = std::make_unique<DevServer>(std::move(engine));
        QVERIFY(server_->listen());
        auto api = tamber::Openapi::create(QUrl(server_->baseUrl() + QStringLiteral("/auth")));
        // Signing up through the generated auth client yields the bearer token used for uploads
        // and for the user lookup.
        const auto signedUp = tamber::testing::waitFor(
            api->v1UserSignUpEmailPost({QStringLiteral("Ida"), QStringLiteral("ida@example.org"),
                                        QStringLiteral("password-1")}));
        QCOMPARE(signedUp.statusCode, 200);
        token_ = signedUp.body->token;
    }

    void spokenCommands_data() {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<SpeechLanguage>("language");
        QTest::addColumn<QString>("written");
        const auto en = SpeechLanguage::english;
        const auto de = SpeechLanguage::german;
        const auto row = [](const char* name, const char* spoken, SpeechLanguage language,
                            const char* written) {
            QTest::newRow(name) << QString::fromUtf8(spoken) << language
                                << QString::fromUtf8(written);
        };
        row("comma and period", "hello comma world period", en, "Hello, world.");
        row("full stop starts a sentence", "it works full stop so do i period", en,
            "It works. So do I.");
        row("question mark", "are you there question mark yes", en, "Are you there? Yes");
        row("new line keeps the case", "first line new line second line", en,
            "First line\nsecond line");
        row("new paragraph starts a sentence", "one new paragraph two", en, "One\n\nTwo");
        row("words in any case", "Hi COMMA there Period", en, "Hi, there.");
        row("nothing to do", "go forward ten meters", en, "Go forward ten meters");
        row("german punctuation", "hallo Komma welt Punkt wie geht es Fragezeichen", de,
            "Hallo, welt. Wie geht es?");
        row("german layout", "erste zeile neue Zeile zweite neuer Absatz dritte", de,
            "Erste zeile\nzweite\n\nDritte");
        // In German, English command words are plain text. "period" is only capitalised as the
        // first word, while "komma" becomes a comma.
        row("english words in german stay", "period komma", de, "Period,");
        row("empty", "", en, "");
    }
    void spokenCommands() {
        QFETCH(QString, spoken);
        QFETCH(SpeechLanguage, language);
        QFETCH(QString, written);
        QCOMPARE(applySpokenCommands(spoken, language), written);
    }

    void recognisesTheRecording_data() {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QByteArray>("mediaType");
        QTest::addColumn<bool>("postprocess");
        QTest::addColumn<QByteArray>("language");
        // The rows vary container, rate, channel count, media type spelling, postprocessing and
        // requested language, while the spoken words stay the same.
        QTest::newRow("WAV as recorded") << encode(speech_, SF_FORMAT_WAV, 16000, 1)
                                         << QByteArray("audio/wav") << false << QByteArray("en");
        QTest::newRow("FLAC, 44.1 kHz stereo, German asked")
            << encode(speech_, SF_FORMAT_FLAC, 44100, 2) << QByteArray("audio/flac") << true
            << QByteArray("de-DE");
        QTest::newRow("WAV, 48 kHz, no language")
            << encode(speech_, SF_FORMAT_WAV, 48000, 1) << QByteArray("audio/x-wav") << true
            << QByteArray();
    }
    void recognisesTheRecording() {
        QFETCH(QByteArray, audio);
        QFETCH(QByteArray, mediaType);
        QFETCH(bool, postprocess);
        QFETCH(QByteArray, language);
        const Answer answer = parseAnswer(rawExchange(
            server_->port(), uploadRequest(token_, audio, mediaType, postprocess, language)));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body.value(QStringLiteral("model")).toString(),
                 QStringLiteral("pocketsphinx-en-us"));
        // Only English is installed, whatever was asked for.
        QCOMPARE(answer.body.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        const QString text = answer.body.value(QStringLiteral("generated_text")).toString();
        // "go" is not checked; only these three words must appear, in any case.
        for (const char* word : {"forward", "ten", "meters"}) {
            QVERIFY2(text.contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(text));
        }
        // Only postprocessing capitalises the first letter, so the check holds in both directions.
        QCOMPARE(text.front().isUpper(), postprocess);
    }

    void badUploadsAreRefused_data() {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QByteArray>("mediaType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray flac = encode(speech_, SF_FORMAT_FLAC, 16000, 1);
        const QByteArray wav = encode(speech_, SF_FORMAT_WAV, 16000, 1);
        // Seed 7 makes the noise the same on each run; 20000 bytes are filled as 5000 32-bit
        // words.
        QByteArray noise(20000, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        // Half a FLAC stream and half a WAV file are expected to give different codes:
        // INVALID_AUDIO and INCOMPLETE_AUDIO.
        QTest::newRow("cut FLAC") << flac.left(flac.size() / 2) << QByteArray("audio/flac") << 400
                                  << "INVALID_AUDIO";
        QTest::newRow("cut WAV") << wav.left(wav.size() / 2) << QByteArray("audio/wav") << 400
                                 << "INCOMPLETE_AUDIO";
        QTest::newRow("random bytes as FLAC")
            << noise << QByteArray("audio/flac") << 400 << "INVALID_AUDIO";
        QTest::newRow("random bytes as WAV")
            << noise << QByteArray("audio/wav") << 400 << "INVALID_AUDIO";
        // A WAV header with zero frames.
        QTest::newRow("WAV without samples") << encode({}, SF_FORMAT_WAV, 16000, 1)
                                             << QByteArray("audio/wav") << 400 << "EMPTY_AUDIO";
        // The bytes decide here: FLAC data labelled audio/wav is refused as invalid, not decoded
        // as FLAC.
        QTest::newRow("FLAC named WAV")
            << flac << QByteArray("audio/wav") << 400 << "INVALID_AUDIO";
        QTest::newRow("AAC") << flac << QByteArray("audio/aac") << 415 << "UNSUPPORTED_MEDIA_TYPE";
        QTest::newRow("not audio")
            << flac << QByteArray("text/plain") << 415 << "UNSUPPORTED_MEDIA_TYPE";
        // 200000 zero bytes added to a valid WAV put the upload past the 200000-byte limit set
        // below.
        QTest::newRow("over the size limit")
            << wav + QByteArray(kTestMaxBytes, '\0') << QByteArray("audio/wav") << 413
            << "PAYLOAD_TOO_LARGE";
    }
    void badUploadsAreRefused() {
        QFETCH(QByteArray, audio);
        QFETCH(QByteArray, mediaType);
        QFETCH(int, status);
        QFETCH(QString, code);
        // The limit is lowered for one request and restored before any comparison. A failing
        // QCOMPARE returns at once, and the small limit would otherwise stay for later tests.
        server_->service().setMaxAudioBytes(kTestMaxBytes);
        const Answer answer = parseAnswer(
            rawExchange(server_->port(), uploadRequest(token_, audio, mediaType, true)));
        server_->service().setMaxAudioBytes(64LL * 1024 * 1024);
        QCOMPARE(answer.status, status);
        const QJsonObject error = answer.body.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
        QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
        // A refusal carries only the error object, never a transcript.
        QVERIFY(!answer.body.contains(QStringLiteral("generated_text")));
    }

    void recognitionDoesNotHoldUpOtherRequests() {
        // Long enough that recognising it takes far longer than answering a sign-in check.
        std::vector<short> longSpeech;
        // Twelve copies of the recording in a row.
        for (int i = 0; i < 12; ++i) {
            longSpeech.insert(longSpeech.end(), speech_.begin(), speech_.end());
        }
        QSignalSpy logged(server_.get(), &DevServer::requestLogged);
        QStringList finished;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        // Each socket stays alive in sockets until the test ends. Its disconnect appends the
        // request's name, so finished records the order in which answers completed.
        const auto send = [&](const QString& name, const QByteArray& bytes) {
            auto socket = std::make_unique<QTcpSocket>();
            connect(socket.get(), &QTcpSocket::disconnected, this,
                    [&finished, name] { finished.append(name); });
            socket->connectToHost(QHostAddress::LocalHost, server_->port());
            socket->write(bytes);
            sockets.push_back(std::move(socket));
        };
        send(
            QStringLiteral("transcription"),
            uploadRequest(token_, encode(longSpeech, SF_FORMAT_WAV, 16000, 1), "audio/wav", false));
        // The quick request goes out once the upload was read and handed to the worker.
        server_->service().setRecordRequests(true);
        // One recorded request marks the upload as read and passed on. Recording is switched off
        // again so the user lookup is not counted.
        QTRY_COMPARE_WITH_TIMEOUT(server_->service().requests().size(), 1, 20000);
        server_->service().setRecordRequests(false);
        send(QStringLiteral("user"),
             "GET /auth/v1/user/get_user HTTP/1.1\r\nAuthorization: Bearer " + token_.toUtf8() +
                 "\r\nConnection: close\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
        // The lookup sent second must finish first, which shows recognition is not blocking the
        // server.
        QCOMPARE(finished, (QStringList{QStringLiteral("user"), QStringLiteral("transcription")}));
        QCOMPARE(logged.size(), 2);
        // The second logged entry belongs to the transcription, which ends last and must still
        // succeed.
        QCOMPARE(logged.at(1).at(0).toJsonObject().value(QStringLiteral("status")).toInt(), 200);
    }

    // Destroying the server here, inside the test run, stops it before the application object goes
    // away.
    void cleanupTestCase() { server_.reset(); }

private:
    // Small enough that the oversized row crosses it with a few hundred kilobytes.
    static constexpr qsizetype kTestMaxBytes = 200000;
    std::vector<short> speech_;
    std::unique_ptr<DevServer> server_;
    QString token_;
};

QTEST_GUILESS_MAIN(SpeechEngineTest)
#include "speech_engine_test.moc"
