#include "tamber_http/request_reader.h"

#include <QTest>

using tamber::http::Request;
using tamber::http::RequestReader;
using Error = RequestReader::Error;

Q_DECLARE_METATYPE(RequestReader::Error)

namespace {

struct Outcome {
    QByteArrayList requests;  // "METHOD TARGET BODY" each
    Error error = Error::None;
};

// Feeds the pieces one read at a time, taking every request as soon as it is complete.
Outcome read(const QList<QByteArrayView>& pieces, RequestReader::Limits limits) {
    RequestReader reader(limits);
    Outcome outcome;
    for (const QByteArrayView piece : pieces) {
        reader.append(piece);
        while (const auto request = reader.next()) {
            outcome.requests.append(request->method + ' ' + request->target + ' ' + request->body);
        }
    }
    outcome.error = reader.error();
    return outcome;
}

QByteArray get(const QByteArray& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n";
}

QByteArray post(const QByteArray& body, const QByteArray& length) {
    return "POST /p HTTP/1.1\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

}  // namespace

class RequestReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsRequests_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxHeadBytes");
        QTest::addColumn<int>("maxBodyBytes");
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<Error>("error");
        const QByteArray getA = get("/a");
        QTest::newRow("get") << getA << 64 << 0 << QByteArrayList{"GET /a "} << Error::None;
        QTest::newRow("post") << post("hello", "5") << 64 << 16 << QByteArrayList{"POST /p hello"}
                              << Error::None;
        QTest::newRow("pipelined")
            << getA + get("/b") + post("xy", "2") + getA << 64 << 16
            << QByteArrayList{"GET /a ", "GET /b ", "POST /p xy", "GET /a "} << Error::None;
        QTest::newRow("extra bytes wait for more")
            << post("hello", "3") << 64 << 16 << QByteArrayList{"POST /p hel"} << Error::None;
        QTest::newRow("incomplete head")
            << getA.left(getA.size() - 1) << 64 << 0 << QByteArrayList{} << Error::None;
        QTest::newRow("incomplete body")
            << post("hel", "5") << 64 << 16 << QByteArrayList{} << Error::None;
        QTest::newRow("no Content-Length: no body")
            << QByteArray("POST /p HTTP/1.1\r\n\r\n") + getA << 64 << 16
            << QByteArrayList{"POST /p ", "GET /a "} << Error::None;
        QTest::newRow("bare LF inside the head")
            << QByteArray("GET /a HTTP/1.0\nHost: h\r\n\r\n") << 64 << 0
            << QByteArrayList{"GET /a "} << Error::None;
        QTest::newRow("same length twice")
            << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 02\r\n\r\nxy")
            << 64 << 16 << QByteArrayList{"POST /p xy"} << Error::None;

        QTest::newRow("head at the limit")
            << getA << int(getA.size()) << 0 << QByteArrayList{"GET /a "} << Error::None;
        QTest::newRow("head over the limit")
            << getA << int(getA.size() - 1) << 0 << QByteArrayList{} << Error::HeadTooLarge;
        QTest::newRow("second head over the limit")
            << getA + "GET /" + QByteArray(40, 'a') + " HTTP/1.1\r\n\r\n"
            << 40 << 0 << QByteArrayList{"GET /a "} << Error::HeadTooLarge;
        QTest::newRow("head that can no longer fit")
            << getA.left(getA.size() - 1) << int(getA.size() - 1) << 0 << QByteArrayList{}
            << Error::HeadTooLarge;
        QTest::newRow("head that never ends") << "GET /a HTTP/1.1\r\nX: " + QByteArray(100, 'x')
                                              << 64 << 0 << QByteArrayList{} << Error::HeadTooLarge;
        QTest::newRow("body at the limit")
            << post("0123456789abcdef", "16") << 64 << 16
            << QByteArrayList{"POST /p 0123456789abcdef"} << Error::None;
        QTest::newRow("body over the limit, refused before it comes")
            << post({}, "17") << 64 << 16 << QByteArrayList{} << Error::BodyTooLarge;
        QTest::newRow("length beyond any number") << post({}, "99999999999999999999999") << 64 << 16
                                                  << QByteArrayList{} << Error::BodyTooLarge;

        for (const char* length : {"", "abc", "-1", "+5", "5, 5", "0x10", "5 5"}) {
            QTest::addRow("Content-Length \"%s\"", length)
                << post("hello", length) << 64 << 16 << QByteArrayList{}
                << Error::InvalidContentLength;
        }
        QTest::newRow("lengths disagree")
            << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nxyz")
            << 64 << 16 << QByteArrayList{} << Error::InvalidContentLength;
        QTest::newRow("chunked")
            << QByteArray(
                   "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nxy\r\n0\r\n\r\n")
            << 64 << 16 << QByteArrayList{} << Error::TransferEncoding;

        const QList<std::pair<const char*, QByteArray>> malformed = {
            {"not a request line", "hello\r\n\r\n"},
            {"two words", "GET /a\r\n\r\n"},
            {"double blank", "GET  /a HTTP/1.1\r\n\r\n"},
            {"other version", "GET /a HTTP/2.0\r\n\r\n"},
            {"empty head", "\r\n\r\n"},
            {"field without colon", "GET /a HTTP/1.1\r\nHost\r\n\r\n"},
            {"blank before colon", "GET /a HTTP/1.1\r\nHost : h\r\n\r\n"},
            {"folded field", "GET /a HTTP/1.1\r\nX: a\r\n b\r\n\r\n"},
            {"CR inside a field", "GET /a HTTP/1.1\r\nX: a\rb\r\n\r\n"},
        };
        for (const auto& [name, bytes] : malformed) {
            QTest::newRow(name) << bytes << 64 << 0 << QByteArrayList{} << Error::MalformedHead;
        }
        QTest::newRow("nothing read after a failure")
            << "hello\r\n\r\n" + getA << 64 << 0 << QByteArrayList{} << Error::MalformedHead;
        QTest::newRow("requests before a failure are kept")
            << getA + "hello\r\n\r\n" + getA << 64 << 0 << QByteArrayList{"GET /a "}
            << Error::MalformedHead;
    }

    // Every case read whole, cut in two at every byte boundary, and one byte at a time.
    void readsRequests() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxHeadBytes);
        QFETCH(int, maxBodyBytes);
        QFETCH(QByteArrayList, requests);
        QFETCH(Error, error);
        const RequestReader::Limits limits{maxHeadBytes, maxBodyBytes};
        const QByteArrayView all(bytes);

        QList<QList<QByteArrayView>> splits{QList<QByteArrayView>{all}};
        for (qsizetype cut = 1; cut < all.size(); ++cut) {
            splits.append(QList<QByteArrayView>{all.first(cut), all.sliced(cut)});
        }
        QList<QByteArrayView> bytewise;
        for (qsizetype i = 0; i < all.size(); ++i) {
            bytewise.append(all.sliced(i, 1));
        }
        splits.append(bytewise);

        for (const QList<QByteArrayView>& pieces : splits) {
            const Outcome outcome = read(pieces, limits);
            const QByteArray where = "first piece " + QByteArray::number(pieces[0].size());
            QVERIFY2(outcome.requests == requests,
                     (where + ": " + outcome.requests.join(" | ")).constData());
            QVERIFY2(outcome.error == error, where.constData());
        }
    }

    // A server can look at a request before its body has come.
    void showsTheHeadBeforeTheBody() {
        RequestReader reader({64, 100});
        QVERIFY(!reader.hasPartialRequest());
        reader.append("POST /p HTTP/1.1\r\nContent-Length: 10\r\n");
        QVERIFY(!reader.next());
        QVERIFY(!reader.pendingHead());
        QVERIFY(reader.hasPartialRequest());
        reader.append("\r\nabc");
        QVERIFY(!reader.next());
        QVERIFY(reader.pendingHead());
        QCOMPARE(reader.pendingHead()->target, QByteArray("/p"));
        QCOMPARE(reader.pendingBodyLength(), 10);
        reader.append("defghij");
        const auto request = reader.next();
        QVERIFY(request);
        QCOMPARE(request->body, QByteArray("abcdefghij"));
        QVERIFY(!reader.pendingHead());
        QVERIFY(!reader.hasPartialRequest());
    }

    void keepsHeaderFieldsAsSent() {
        RequestReader reader(RequestReader::Limits{});
        reader.append(
            "PUT /x?a=1 HTTP/1.0\r\nHost: h\r\nX-Two:  spaced value \t\r\nx-two: again\r\n\r\n");
        const auto request = reader.next();
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("PUT"));
        QCOMPARE(request->target, QByteArray("/x?a=1"));
        QCOMPARE(request->version, QByteArray("HTTP/1.0"));
        const tamber::http::HeaderList expected{
            {"Host", "h"}, {"X-Two", "spaced value"}, {"x-two", "again"}};
        QCOMPARE(request->headers, expected);
        QCOMPARE(request->header("X-TWO").value_or(""), QByteArray("spaced value"));
        QVERIFY(!request->header("Content-Length"));
    }
};

QTEST_GUILESS_MAIN(RequestReaderTest)
#include "request_reader_test.moc"
