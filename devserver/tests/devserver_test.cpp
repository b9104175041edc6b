#include "devserver/dev_server.h"
#include "devserver/http/multipart_parser.h"

#include "tamber_auth/openapi/openapi.h"
#include "tamber_utils/testing/wait_for.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace parlo::devserver;

namespace {
template <typename T>
T wait(QCoro::Task<T>&& task) {
    return tamber::testing::waitFor(std::move(task));
}

// Sends raw bytes and returns everything the server answers until it closes. The server runs
// on this thread, so the wait must keep the event loop turning.
QByteArray exchange(quint16 port, const QByteArray& bytes) {
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(bytes);
    closed.wait(20000);
    return answer + socket.readAll();
}
}  // namespace

class DevserverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programPrintsItsUrlAndServes() {
        QProcess process;
        process.start(QStringLiteral(PARLO_DEVSERVER_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY2(process.waitForStarted(), "parlo-devserver did not start");
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);
        const QString url = QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(url));

        auto api = tamber::Openapi::create(QUrl(url + QStringLiteral("/auth")));
        const auto response = wait(
            api->v1UserSignUpEmailPost({QStringLiteral("Cem"), QStringLiteral("cem@example.org"),
                                        QStringLiteral("12345678")}));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body->user.name, QStringLiteral("Cem"));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    void programRejectsBadOptions() {
        QProcess process;
        process.start(QStringLiteral(PARLO_DEVSERVER_PATH),
                      {QStringLiteral("--port"), QStringLiteral("70000")});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 2);
    }

    void databaseKeepsAccountsAcrossRestarts() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("devserver.sqlite"));
        const QString email = QStringLiteral("dora@example.org");
        const QString password = QStringLiteral("plain-password-1");
        QString token;
        {
            DevServer server;
            QString error;
            QVERIFY2(server.service().openDatabase(path, &error), qPrintable(error));
            QVERIFY(server.listen());
            auto api = tamber::Openapi::create(QUrl(server.baseUrl() + QStringLiteral("/auth")));
            const auto signedUp =
                wait(api->v1UserSignUpEmailPost({QStringLiteral("Dora"), email, password}));
            QCOMPARE(signedUp.statusCode, 200);
            token = signedUp.body->token;
        }
        DevServer restarted;
        QString error;
        QVERIFY2(restarted.service().openDatabase(path, &error), qPrintable(error));
        QVERIFY(restarted.listen());
        QVERIFY(restarted.service().sessionByToken(token));
        auto api = tamber::Openapi::create(QUrl(restarted.baseUrl() + QStringLiteral("/auth")));
        QCOMPARE(wait(api->v1UserSignInEmailPost({email, password})).statusCode, 200);

        // Neither the password nor the token is in the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains(email.toUtf8()));
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(token.toUtf8()));
    }

    void multipartParsing_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("parts");
        const QByteArray good =
            "--b\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"r.flac\"\r\n"
            "Content-Type: audio/flac\r\n\r\n\r\n--x\r\n--b--\r\n";
        QTest::newRow("two parts") << QByteArray("multipart/form-data; boundary=b") << good << 2;
        QTest::newRow("quoted boundary")
            << QByteArray("multipart/form-data; boundary=\"b\"") << good << 2;
        QTest::newRow("wrong type") << QByteArray("application/json") << good << -1;
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << good << -1;
        QTest::newRow("unterminated")
            << QByteArray("multipart/form-data; boundary=b") << good.left(good.size() - 8) << -1;
        QTest::newRow("no name")
            << QByteArray("multipart/form-data; boundary=b")
            << QByteArray("--b\r\ncontent-disposition: form-data\r\n\r\n1\r\n--b--\r\n") << -1;
    }
    void multipartParsing() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, parts);
        QString error;
        const auto parsed = parseMultipartForm(contentType, body, &error);
        QCOMPARE(parsed ? int(parsed->size()) : -1, parts);
        if (parsed) {
            QCOMPARE(parsed->at(1).fileName, std::optional<QString>(QStringLiteral("r.flac")));
            QCOMPARE(parsed->at(1).content, QByteArray("\r\n--x"));
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void httpEdges_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("unknown path")
            << QByteArray("GET /nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("backend without token")
            << QByteArray("GET /user/v1/get_user_settings HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 401 Unauthorized");
        QTest::newRow("wrong method")
            << QByteArray("GET /main/v1/transcribe HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("too large")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n")
            << QByteArray("HTTP/1.1 413 Payload Too Large");
        QTest::newRow("chunked") << QByteArray(
                                        "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << QByteArray("HTTP/1.1 501 Not Implemented");
        QTest::newRow("garbage") << QByteArray("hello\r\n\r\n")
                                 << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("sign-in not JSON")
            << QByteArray(
                   "POST /auth/v1/user/sign-in-email HTTP/1.1\r\nContent-Length: 3\r\n"
                   "Connection: close\r\n\r\nabc")
            << QByteArray("HTTP/1.1 400 Bad Request");
    }
    void httpEdges() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        DevServer server;
        QVERIFY(server.listen());
        const QByteArray answer = exchange(server.port(), request);
        QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.constData());
    }
};

QTEST_MAIN(DevserverTest)
#include "devserver_test.moc"
