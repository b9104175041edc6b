#include "tamber_rest/instant.h"
#include "tamber_rest/multipart_form.h"

#include <QTest>

// The text forms the REST runtime reads and writes, without a server.
class RestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void instantTextForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("written");
        QTest::newRow("utc millis")
            << "2030-01-02T03:04:05.000Z" << true << true << "2030-01-02T03:04:05.000Z";
        QTest::newRow("utc micros")
            << "2030-01-02T03:04:05.123456Z" << true << true << "2030-01-02T03:04:05.123456Z";
        QTest::newRow("no fraction")
            << "2030-01-02T03:04:05Z" << true << true << "2030-01-02T03:04:05.000Z";
        QTest::newRow("offset becomes utc")
            << "2030-01-02T05:04:05.5+02:00" << true << true << "2030-01-02T03:04:05.500Z";
        QTest::newRow("local") << "2030-01-02T03:04:05.000007" << true << false
                               << "2030-01-02T03:04:05.000007";
        QTest::newRow("month 13") << "2030-13-02T03:04:05Z" << false << false << "";
        QTest::newRow("words") << "next tuesday" << false << false << "";
        QTest::newRow("empty") << "" << false << false << "";
    }
    void instantTextForms() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, utc);
        QFETCH(QString, written);
        const auto instant = tamber::rest::Instant::parseIso8601(text);
        QCOMPARE(instant.has_value(), valid);
        if (valid) {
            QCOMPARE(instant->isUtc(), utc);
            QCOMPARE(instant->toIso8601(), written);
        }
    }

    void mediaTypeParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "audio/flac"
                               << "audio/flac";
        QTest::newRow("case and params") << "Audio/FLAC; Rate=16000"
                                         << "audio/flac; rate=16000";
        QTest::newRow("quoted") << "audio/ogg; codecs=\"opus x\""
                                << "audio/ogg; codecs=\"opus x\"";
        QTest::newRow("no subtype") << "audio"
                                    << "";
        QTest::newRow("space") << "audio /flac"
                               << "";
        QTest::newRow("dangling param") << "audio/flac; rate"
                                        << "";
    }
    void mediaTypeParsing() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const auto media = tamber::rest::MediaType::parse(text);
        QCOMPARE(media.has_value(), !written.isEmpty());
        if (media) {
            QCOMPARE(media->toString(), written);
        }
    }
};

QTEST_GUILESS_MAIN(RestTest)
#include "rest_test.moc"
