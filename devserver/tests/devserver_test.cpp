/*
 * Qt Test suite for the development server, run both in process through DevServer and as the built
 * program started by startProgram. Most requests are written as raw HTTP bytes, sent with
 * rawExchange, and split by parseAnswer into status, Location and body; others go through the
 * generated Openapi client and waitFor. The helpers build form posts, calls to the control
 * endpoint carrying the key header, multipart uploads, and sign-in form posts that first fetch a
 * page for its form token. A QSignalSpy on requestLogged collects the log entries, which the tests
 * check for status, fields and the absence of secrets.
 */
#include "devserver/dev_server.h"
#include "devserver/http/multipart_parser.h"

#include "tamber_auth/openapi/openapi.h"
#include "tamber_http/testing/raw_exchange.h"
#include "tamber_utils/testing/wait_for.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace parlo::devserver;
using tamber::http::testing::rawExchange;

namespace {
// `location` stays nullopt when the answer has no Location header, so a test can assert that no
// redirect was given.
struct Answer {
    int status = 0;
    std::optional<QByteArray> location;
    QByteArray body;
};

// The answer split into status, Location and body.
Answer parseAnswer(const QByteArray& raw) {
    Answer answer;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    // The status is the second space-separated token: "HTTP/1.1 302 Found" gives 302. An empty
    // answer, when the connection was closed unanswered, gives 0.
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray& line : lines.mid(1)) {
        // Header names are matched in any case. The value follows the 9 characters of "location:",
        // and trimmed removes the '\r' left by splitting on '\n'.
        if (line.toLower().startsWith("location:")) {
            answer.location = line.mid(9).trimmed();
        }
    }
    answer.body = raw.mid(headEnd + 4);
    return answer;
}

// One request on its own connection.
Answer call(quint16 port, const QByteArray& method, const QByteArray& target,
            const QByteArray& form = {}) {
    // A POST always gets the form content type and a length, so an empty form is sent with
    // Content-Length: 0.
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (method == "POST") {
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   QByteArray::number(form.size()) + "\r\n";
    }
    // Asks the server to close after this one answer.
    request += "Connection: close\r\n\r\n" + form;
    return parseAnswer(rawExchange(port, request));
}

// A request to the control endpoint with this key (none when empty) and JSON body.
Answer control(quint16 port, const QByteArray& method, const QByteArray& key,
               const QByteArray& body = {}) {
    QByteArray request = method + " /__devserver/faults HTTP/1.1\r\n";
    // An empty key sends no header at all, which differs from sending a wrong key.
    if (!key.isEmpty()) {
        request += "X-Devserver-Control: " + key + "\r\n";
    }
    request +=
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    return parseAnswer(rawExchange(port, request));
}

QJsonObject jsonObject(const QByteArray& bytes) {
    // Invalid JSON or a non-object gives an empty object, which fails the comparisons that use it.
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray signInPath(const QString& callback, const QByteArray& provider = "korvel") {
    // The whole callback is percent-encoded, so its own query stays inside the callbackURL
    // parameter.
    return "/auth/v1/oauth2/sign-in/" + provider +
           "?callbackURL=" + QUrl::toPercentEncoding(callback);
}

// The token of the forms on a sign-in page.
QByteArray formToken(const QByteArray& page) {
    const QByteArray marker = "name=\"form_token\" value=\"";
    const qsizetype start = page.indexOf(marker);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + marker.size();
    // Up to the closing quote of the value attribute; empty when the page carries no token.
    return page.mid(from, page.indexOf('"', from) - from);
}

// Posts `form` from a sign-in page just served, as a browser does.
Answer postSignInForm(quint16 port, const QByteArray& target, const QByteArray& form) {
    // The page is fetched first because each form token comes from a served page and is taken only
    // once.
    const Answer page = call(port, "GET", target);
    return call(port, "POST", target, form + "&form_token=" + formToken(page.body));
}

QString signUp(DevServer& server, const QString& name, const QString& email) {
    auto api = tamber::Openapi::create(QUrl(server.baseUrl() + QStringLiteral("/auth")));
    const auto response = tamber::testing::waitFor(
        api->v1UserSignUpEmailPost({name, email, QStringLiteral("password-1")}));
    // The new user's id, or an empty string when the sign-up answer has no body.
    return response.body ? response.body->user.id : QString();
}

// A multipart upload with these text fields and an audio file, on its own connection.
QByteArray uploadRequest(const QByteArray& path, const QString& token,
                         const QList<QPair<QByteArray, QByteArray>>& fields,
                         const QByteArray& audio) {
    // Text fields come first, in the order given. The file part is always named "file", with
    // filename r.flac and type audio/flac.
    const QByteArray boundary = "devserver-test-boundary";
    QByteArray body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"r.flac\"\r\n"
            "Content-Type: audio/flac\r\n\r\n" +
            audio + "\r\n--" + boundary + "--\r\n";
    return "POST " + path + " HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8() +
           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QList<QJsonObject> entries(const QSignalSpy& logged) {
    QList<QJsonObject> result;
    for (const QList<QVariant>& arguments : logged) {
        // The first argument of each requestLogged emission is the entry as a JSON object.
        result.append(arguments.at(0).toJsonObject());
    }
    return result;
}

// The program, started with these options; its base URL once it listens.
QString startProgram(QProcess& process, QStringList arguments) {
    process.start(QStringLiteral(PARLO_DEVSERVER_PATH),
                  QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    if (!process.waitForStarted()) {
        return {};
    }
    // Waits up to 20 s per read until a whole line is there, and gives an empty string if none
    // comes.
    while (!process.canReadLine() && process.waitForReadyRead(20000)) {
    }
    return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
}
}  // namespace

class DevserverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programPrintsItsUrlAndServes() {
        QProcess process;
        const QString url = startProgram(process, {});
        // The printed URL is the loopback address with the chosen port.
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(url));

        auto api = tamber::Openapi::create(QUrl(url + QStringLiteral("/auth")));
        const auto response = tamber::testing::waitFor(
            api->v1UserSignUpEmailPost({QStringLiteral("Cem"), QStringLiteral("cem@example.org"),
                                        QStringLiteral("12345678")}));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.body->user.name, QStringLiteral("Cem"));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    void programRejectsBadOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        // Each row holds one invalid option: a port above 65535, a fault whose status is not an
        // error, a control key too short, a zero idle timeout, a negative connection cap, and a
        // non-numeric body size.
        QTest::newRow("port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
        QTest::newRow("fault") << QStringList{QStringLiteral("--fault"),
                                              QStringLiteral("/main/v1/transcribe=200")};
        QTest::newRow("short control key")
            << QStringList{QStringLiteral("--control-key"), QStringLiteral("0123456789")};
        QTest::newRow("idle timeout")
            << QStringList{QStringLiteral("--idle-timeout"), QStringLiteral("0")};
        QTest::newRow("connections")
            << QStringList{QStringLiteral("--max-connections"), QStringLiteral("-1")};
        QTest::newRow("body size")
            << QStringList{QStringLiteral("--max-body-size"), QStringLiteral("lots")};
    }
    void programRejectsBadOptions() {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral(PARLO_DEVSERVER_PATH), arguments);
        QVERIFY(process.waitForFinished(20000));
        // Every bad option ends the program with exit code 2.
        QCOMPARE(process.exitCode(), 2);
    }

    void programInjectsFaults() {
        // A fresh key each run, so a fixed key cannot leak into later runs.
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        QProcess process;
        const QString url = startProgram(
            process, {QStringLiteral("--fault"), QStringLiteral("/auth/v1/user/sign-in-email=503"),
                      QStringLiteral("--fault"), QStringLiteral("GET /nope=delay:50"),
                      QStringLiteral("--control-key"), QString::fromLatin1(key)});
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(url));
        const quint16 port = quint16(QUrl(url).port());

        // The body "x" is not JSON. The fault answers 503 before the service looks at it; once the
        // faults are cleared, the same request gets 400.
        const Answer failed = call(port, "POST", "/auth/v1/user/sign-in-email", "x");
        QCOMPARE(failed.status, 503);
        QCOMPARE(jsonObject(failed.body),
                 QJsonObject({{QStringLiteral("message"), QStringLiteral("Injected fault")}}));
        // A delay-only fault holds the answer back but leaves the service's own 404.
        QCOMPARE(call(port, "GET", "/nope").status, 404);

        // A wrong key is refused, and the fault stays, as the next call shows.
        QCOMPARE(control(port, "DELETE", "wrong-key-of-enough-length").status, 403);
        QCOMPARE(call(port, "POST", "/auth/v1/user/sign-in-email", "x").status, 503);
        const Answer cleared = control(port, "DELETE", key);
        QCOMPARE(cleared.status, 200);
        QCOMPARE(jsonObject(cleared.body).value(QStringLiteral("faults")), QJsonArray());
        QCOMPARE(call(port, "POST", "/auth/v1/user/sign-in-email", "x").status, 400);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    void faultOption_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QJsonObject>("fault");
        // Builds the expected JSON with only the members that are set: a zero status, zero delay
        // or empty method is left out.
        const auto fault = [](const char* path, int status, int delay, const char* method = "") {
            QJsonObject json{{QStringLiteral("path"), QString::fromLatin1(path)}};
            if (*method) {
                json.insert(QStringLiteral("method"), QString::fromLatin1(method));
            }
            if (status) {
                json.insert(QStringLiteral("status"), status);
            }
            if (delay) {
                json.insert(QStringLiteral("delay_ms"), delay);
            }
            return json;
        };
        QTest::newRow("status") << QStringLiteral("/main/v1/transcribe=500") << true
                                << fault("/main/v1/transcribe", 500, 0);
        QTest::newRow("delay") << QStringLiteral("/auth/v1/user/sign-in-email=delay:3000") << true
                               << fault("/auth/v1/user/sign-in-email", 0, 3000);
        // The method is accepted in lower case and stored upper case; the delay and status may
        // come in either order.
        QTest::newRow("both, one method")
            << QStringLiteral("post /x=delay:20,503") << true << fault("/x", 503, 20, "POST");
        // Refused: no value, an empty value, a path without a leading '/', a non-numeric or
        // non-error status, two statuses, a negative or zero delay, two delays, a query in the
        // path, a method with a stray character, and the control path itself.
        const QStringList invalid{QStringLiteral("/x"),
                                  QStringLiteral("/x="),
                                  QStringLiteral("x=500"),
                                  QStringLiteral("/x=abc"),
                                  QStringLiteral("/x=200"),
                                  QStringLiteral("/x=600"),
                                  QStringLiteral("/x=500,501"),
                                  QStringLiteral("/x=delay:-1"),
                                  QStringLiteral("/x=delay:0"),
                                  QStringLiteral("/x=delay:5,delay:6"),
                                  QStringLiteral("/x?a=b=500"),
                                  QStringLiteral("P-ST /x=500"),
                                  QStringLiteral("/__devserver/faults=500")};
        for (const QString& text : invalid) {
            QTest::newRow(qPrintable(text)) << text << false << QJsonObject();
        }
    }
    void faultOption() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QJsonObject, fault);
        QString error;
        const std::optional<Fault> parsed = parseFault(text, &error);
        QCOMPARE(bool(parsed), valid);
        if (parsed) {
            QCOMPARE(parsed->toJson(), fault);
        } else {
            // Each refusal comes with an error text.
            QVERIFY(!error.isEmpty());
        }
    }

    void controlEndpointSetsFaults() {
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        DevServer server;
        server.setControlKey(key);
        QVERIFY(server.listen());
        QSignalSpy logged(&server, &DevServer::requestLogged);
        const quint16 port = server.port();
        const QByteArray fault = R"({"path": "/auth/v1/user/get_user", "status": 503})";

        // With no key, a key with an extra character, or a key missing its last character, the
        // fault is refused, so only the whole key is accepted.
        QCOMPARE(control(port, "POST", {}, fault).status, 403);
        QCOMPARE(control(port, "POST", key + "x", fault).status, 403);
        QCOMPARE(control(port, "POST", key.left(key.size() - 1), fault).status, 403);
        // Before the fault, the endpoint answers 401 for want of a token.
        QCOMPARE(call(port, "GET", "/auth/v1/user/get_user").status, 401);

        const Answer added = control(port, "POST", key, fault);
        QCOMPARE(added.status, 200);
        // The answer lists the faults now set, in the JSON form they were posted in.
        QCOMPARE(jsonObject(added.body).value(QStringLiteral("faults")),
                 QJsonArray({jsonObject(fault)}));
        const Answer failed = call(port, "GET", "/auth/v1/user/get_user");
        QCOMPARE(failed.status, 503);
        QCOMPARE(jsonObject(failed.body),
                 QJsonObject({{QStringLiteral("message"), QStringLiteral("Injected fault")}}));
        // Only the request the fault answered carries the injected mark.
        QCOMPARE(entries(logged).last().value(QStringLiteral("injected")), QJsonValue(true));

        // A fault for one method leaves the others alone.
        QCOMPARE(control(port, "POST", key, R"({"path": "/nope", "method": "POST", "status": 418})")
                     .status,
                 200);
        QCOMPARE(call(port, "GET", "/nope").status, 404);
        QCOMPARE(call(port, "POST", "/nope").status, 418);

        // Refused: not JSON, an array, a relative path, neither status nor delay, a string status,
        // a fractional status, "delay" in place of delay_ms, and a non-string method.
        for (const QByteArray& invalid :
             {QByteArray("not json"), QByteArray(R"(["/x"])"),
              QByteArray(R"({"path": "x", "status": 500})"), QByteArray(R"({"path": "/x"})"),
              QByteArray(R"({"path": "/x", "status": "500"})"),
              QByteArray(R"({"path": "/x", "status": 500.5})"),
              QByteArray(R"({"path": "/x", "delay": 100})"),
              QByteArray(R"({"path": "/x", "delay_ms": 100, "method": 1})")}) {
            QCOMPARE(control(port, "POST", key, invalid).status, 400);
        }

        const Answer cleared = control(port, "DELETE", key);
        QCOMPARE(cleared.status, 200);
        QCOMPARE(jsonObject(cleared.body).value(QStringLiteral("faults")), QJsonArray());
        QCOMPARE(call(port, "GET", "/auth/v1/user/get_user").status, 401);

        // No log entry contains the control key.
        for (const QJsonObject& entry : entries(logged)) {
            QVERIFY(!QJsonDocument(entry).toJson().contains(key));
        }

        // Without a key there is no control endpoint at all.
        DevServer uncontrolled;
        QVERIFY(uncontrolled.listen());
        QCOMPARE(control(uncontrolled.port(), "POST", key, fault).status, 404);
        // The request to the missing endpoint set no fault.
        QVERIFY(uncontrolled.faults().faults().isEmpty());
    }

    void delayedAnswerDoesNotHoldUpOthers() {
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        DevServer server;
        server.setControlKey(key);
        QVERIFY(server.listen());
        // Every GET of /slow is delayed by one second before the service answers.
        QCOMPARE(
            control(server.port(), "POST", key, R"({"path": "/slow", "delay_ms": 1000})").status,
            200);
        QSignalSpy logged(&server, &DevServer::requestLogged);

        // Each connection notes when its answer is complete.
        QStringList finished;
        std::map<QString, QByteArray> answers;
        std::map<QString, std::unique_ptr<QTcpSocket>> sockets;
        // The sockets live in the map until the test ends; the answer and finished lists are
        // captured by reference and filled by the event loop.
        const auto send = [&](const QString& name, const QByteArray& bytes) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket* raw = socket.get();
            connect(raw, &QTcpSocket::readyRead, this,
                    [&answers, name, raw] { answers[name] += raw->readAll(); });
            connect(raw, &QTcpSocket::disconnected, this,
                    [&finished, name] { finished.append(name); });
            raw->connectToHost(QHostAddress::LocalHost, server.port());
            raw->write(bytes);
            sockets[name] = std::move(socket);
        };
        send(QStringLiteral("slow"), "GET /slow HTTP/1.1\r\nConnection: close\r\n\r\n");
        const QByteArray quick = "GET /auth/v1/user/get_user HTTP/1.1\r\nConnection: close\r\n\r\n";
        // No Connection: close, so this connection stays open for the request written to it later.
        send(QStringLiteral("slow, then quick"), "GET /slow HTTP/1.1\r\n\r\n");
        // Both slow requests are logged while their answers are still held back; only then are the
        // quick ones sent.
        QTRY_COMPARE(logged.size(), 2);
        // Behind a slow one on the same connection, a request has to wait for it.
        sockets[QStringLiteral("slow, then quick")]->write(quick);
        send(QStringLiteral("quick"), quick);

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 20000);
        // The quick request, sent last on its own connection, finishes first, so a delay does not
        // hold up the other connections.
        QCOMPARE(finished.first(), QStringLiteral("quick"));
        // The delayed answer is the service's own.
        QVERIFY2(answers[QStringLiteral("slow")].startsWith("HTTP/1.1 404 Not Found\r\n"),
                 answers[QStringLiteral("slow")].constData());
        QVERIFY(answers[QStringLiteral("slow")].contains("NOT_FOUND"));
        QVERIFY(answers[QStringLiteral("quick")].startsWith("HTTP/1.1 401 Unauthorized\r\n"));
        // The pipelined connection gets the slow 404 first and then its 401.
        const QByteArray& pipelined = answers[QStringLiteral("slow, then quick")];
        QVERIFY2(pipelined.startsWith("HTTP/1.1 404 Not Found\r\n") &&
                     pipelined.contains("HTTP/1.1 401 Unauthorized\r\n"),
                 pipelined.constData());
        // A delay-only fault is logged with its delay but without the injected mark.
        QCOMPARE(entries(logged).first().value(QStringLiteral("delay_ms")), QJsonValue(1000));
        QVERIFY(!entries(logged).first().contains(QStringLiteral("injected")));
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
            const auto signedUp = tamber::testing::waitFor(
                api->v1UserSignUpEmailPost({QStringLiteral("Dora"), email, password}));
            QCOMPARE(signedUp.statusCode, 200);
            token = signedUp.body->token;
        }
        DevServer restarted;
        QString error;
        QVERIFY2(restarted.service().openDatabase(path, &error), qPrintable(error));
        QVERIFY(restarted.listen());
        // A session made before the restart is still found by its token.
        QVERIFY(restarted.service().sessionByToken(token));
        auto api = tamber::Openapi::create(QUrl(restarted.baseUrl() + QStringLiteral("/auth")));
        QCOMPARE(tamber::testing::waitFor(api->v1UserSignInEmailPost({email, password})).statusCode,
                 200);

        // Neither the password nor the token is in the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The email is in the file as typed, but neither the password nor the session token is.
        QVERIFY(bytes.contains(email.toUtf8()));
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(token.toUtf8()));
    }

    void requestLogKeepsSecretsOut() {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("requests.jsonl"));
        QProcess process;
        // The log path is given on the command line.
        const QString url = startProgram(process, {QStringLiteral("--request-log"), logPath});
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(url));
        const quint16 port = quint16(QUrl(url).port());

        const QString email = QStringLiteral("eda@example.org");
        const QString password = QStringLiteral("log-password-4711");
        auto api = tamber::Openapi::create(QUrl(url + QStringLiteral("/auth")));
        const auto signedUp = tamber::testing::waitFor(
            api->v1UserSignUpEmailPost({QStringLiteral("Eda"), email, password}));
        QCOMPARE(signedUp.statusCode, 200);
        const auto signedIn =
            tamber::testing::waitFor(api->v1UserSignInEmailPost({email, password}));
        QCOMPARE(signedIn.statusCode, 200);
        const QString token = signedIn.body->token;
        const QByteArray user = rawExchange(port,
                                            "GET /auth/v1/user/get_user HTTP/1.1\r\n"
                                            "Authorization: Bearer " +
                                                token.toUtf8() + "\r\nConnection: close\r\n\r\n");
        QVERIFY2(user.startsWith("HTTP/1.1 200 OK\r\n"), user.constData());
        const Answer page = call(
            port, "GET",
            signInPath(QStringLiteral("http://127.0.0.1:9/cb?state=state-value&code=code-value")) +
                "&token=query-token&session_id=query-session&bare-item");
        QCOMPARE(page.status, 200);

        // Read while the program runs: each line is there as soon as its answer is.
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        QList<QJsonObject> lines;
        for (const QByteArray& line : log.trimmed().split('\n')) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            QVERIFY2(document.isObject(), line.constData());
            lines.append(document.object());
        }
        // Four lines: sign-up, sign-in, the user request and the sign-in page.
        QCOMPARE(lines.size(), 4);
        const QJsonObject signInLine = lines[1];
        QCOMPARE(signInLine.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(signInLine.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/auth/v1/user/sign-in-email"));
        QCOMPARE(signInLine.value(QStringLiteral("status")).toInt(), 200);
        const QDateTime time = QDateTime::fromString(
            signInLine.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        QVERIFY(time.isValid());
        // Times are logged in UTC with milliseconds.
        QCOMPARE(time.timeSpec(), Qt::UTC);
        QCOMPARE(lines[3].value(QStringLiteral("path")).toString(),
                 QStringLiteral("/auth/v1/oauth2/sign-in/korvel"));
        // Only the names of name=value items are kept; the item without '=' is left out entirely.
        QCOMPARE(lines[3].value(QStringLiteral("query")).toArray(),
                 QJsonArray({QStringLiteral("callbackURL"), QStringLiteral("token"),
                             QStringLiteral("session_id")}));

        // None of the secret values appear, nor the word Bearer, so the Authorization header is
        // not logged in any form.
        for (const QString& secret :
             {password, signedUp.body->token, token, QStringLiteral("state-value"),
              QStringLiteral("code-value"), QStringLiteral("query-token"),
              QStringLiteral("query-session"), QStringLiteral("bare-item"),
              QStringLiteral("Bearer")}) {
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
        }
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    void uploadLogHasTextFieldsOnly_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("transcription")
            << QByteArray("/main/v1/transcribe")
            << QJsonObject{{QStringLiteral("language"), QStringLiteral("de")},
                           {QStringLiteral("enable_postprocessing"), QStringLiteral("true")},
                           {QStringLiteral("transcript_requested_at"),
                            QStringLiteral("2026-12-16T18:00:00.123Z")}};
        QTest::newRow("training submission")
            << QByteArray("/main/v1/submit_for_training")
            << QJsonObject{{QStringLiteral("model"), QStringLiteral("dev-model")},
                           {QStringLiteral("generated_text"), QStringLiteral("Hallo Welt")},
                           {QStringLiteral("user_edited_text"), QStringLiteral("Hallo, Welt!")},
                           {QStringLiteral("transcript_requested_at"),
                            QStringLiteral("2026-12-16T18:00:00Z")}};
    }
    void uploadLogHasTextFieldsOnly() {
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, fields);
        DevServer server;
        QVERIFY(server.listen());
        auto api = tamber::Openapi::create(QUrl(server.baseUrl() + QStringLiteral("/auth")));
        const auto signedUp = tamber::testing::waitFor(api->v1UserSignUpEmailPost(
            {QStringLiteral("Fe"), QStringLiteral("fe@x.org"), QStringLiteral("password-1")}));
        QCOMPARE(signedUp.statusCode, 200);
        QList<QPair<QByteArray, QByteArray>> parts;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            parts.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        }
        // The marker lets the log be searched for any trace of the file's content.
        const QByteArray audio = "fLaC\0\x01audio-bytes-marker" + QByteArray(3000, '\x7f');

        QSignalSpy logged(&server, &DevServer::requestLogged);
        const QByteArray answer =
            rawExchange(server.port(), uploadRequest(path, signedUp.body->token, parts, audio));
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());

        QCOMPARE(logged.size(), 1);
        const QJsonObject entry = entries(logged).at(0);
        QCOMPARE(entry.value(QStringLiteral("path")).toString(), QString::fromUtf8(path));
        QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 200);
        // Text fields are logged with their values.
        QCOMPARE(entry.value(QStringLiteral("fields")).toObject(), fields);
        const QJsonObject file{{QStringLiteral("filename"), QStringLiteral("r.flac")},
                               {QStringLiteral("content_type"), QStringLiteral("audio/flac")},
                               {QStringLiteral("bytes"), qint64(audio.size())}};
        QCOMPARE(entry.value(QStringLiteral("files")).toObject(),
                 QJsonObject({{QStringLiteral("file"), file}}));
        const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        // Neither the file content nor the bearer token reaches the log line.
        QVERIFY(!line.contains("audio-bytes-marker"));
        QVERIFY(!line.contains(signedUp.body->token.toUtf8()));
    }

    void multipartParsing_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("parts");
        // The first part's header name is in lower case. The second part's content, "\r\n--x",
        // contains a line that starts with dashes but is not the boundary, so it must not be cut.
        const QByteArray good =
            "--b\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"r.flac\"\r\n"
            "Content-Type: audio/flac\r\n\r\n\r\n--x\r\n--b--\r\n";
        QTest::newRow("two parts") << QByteArray("multipart/form-data; boundary=b") << good << 2;
        // A quoted boundary parameter is read like a bare one.
        QTest::newRow("quoted boundary")
            << QByteArray("multipart/form-data; boundary=\"b\"") << good << 2;
        QTest::newRow("wrong type") << QByteArray("application/json") << good << -1;
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << good << -1;
        QTest::newRow("unterminated")
            << QByteArray("multipart/form-data; boundary=b") << good.left(good.size() - 8) << -1;
        // A part whose Content-Disposition has no name is refused.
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
            // The file part keeps its filename and exactly its bytes, including the leading CRLF.
            QCOMPARE(parsed->at(1).fileName, std::optional<QString>(QStringLiteral("r.flac")));
            QCOMPARE(parsed->at(1).content, QByteArray("\r\n--x"));
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void signOnCallbackAddresses_data() {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("IPv4 loopback") << QStringLiteral("http://127.0.0.1:4711/callback") << true;
        QTest::newRow("IPv6 loopback") << QStringLiteral("http://[::1]:4711/callback") << true;
        QTest::newRow("no port, other path") << QStringLiteral("http://127.0.0.1/a/b?c=d") << true;
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:4711/callback") << false;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:4711/callback") << false;
        QTest::newRow("foreign host") << QStringLiteral("http://evil.example/callback") << false;
        QTest::newRow("loopback-like host")
            << QStringLiteral("http://127.0.0.1.evil.example/callback") << false;
        QTest::newRow("other loopback address") << QStringLiteral("http://127.0.0.2/") << false;
        QTest::newRow("user info") << QStringLiteral("http://evil.example@127.0.0.1/") << false;
        QTest::newRow("no scheme") << QStringLiteral("//127.0.0.1:4711/callback") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)//127.0.0.1") << false;
        QTest::newRow("missing") << QString() << false;
    }
    void signOnCallbackAddresses() {
        QFETCH(QString, callback);
        QFETCH(bool, allowed);
        DevServer server;
        QVERIFY(server.listen());
        const QByteArray target =
            callback.isNull() ? QByteArray("/auth/v1/oauth2/sign-in/korvel") : signInPath(callback);
        const Answer page = call(server.port(), "GET", target);
        QCOMPARE(page.status, allowed ? 200 : 400);
        // The page itself never redirects, not even for an allowed callback.
        QVERIFY(!page.location);
        if (!allowed) {
            // With a refused callback, even cancelling gives 400 and no Location, so no form
            // redirects to such an address.
            const Answer cancelled = call(server.port(), "POST", target, "cancel=1");
            QCOMPARE(cancelled.status, 400);
            QVERIFY(!cancelled.location);
            return;
        }
        const Answer cancelled =
            call(server.port(), "POST", target, "cancel=1&form_token=" + formToken(page.body));
        QCOMPARE(cancelled.status, 302);
        QVERIFY(cancelled.location);
        const QUrl location = QUrl::fromEncoded(*cancelled.location);
        const QUrl expected(callback);
        // Cancelling redirects to the callback with its path unchanged and error=access_denied
        // added to the query.
        QCOMPARE(location.adjusted(QUrl::RemoveQuery), expected.adjusted(QUrl::RemoveQuery));
        QCOMPARE(QUrlQuery(location).queryItemValue(QStringLiteral("error")),
                 QStringLiteral("access_denied"));
    }

    void signOnRedirectKeepsTheCallbackQuery() {
        DevServer server;
        QVERIFY(server.listen());
        const QString userId = signUp(server, QStringLiteral("Ada"), QStringLiteral("ada@x.org"));
        QVERIFY(!userId.isEmpty());
        const QString callback =
            QStringLiteral("http://127.0.0.1:4711/callback?state=a%2Bb%26c%3D&x=%C3%A4&token=old");
        const QByteArray target = signInPath(callback);
        // Nobody learns from the page which accounts there are.
        const Answer page = call(server.port(), "GET", target);
        QCOMPARE(page.status, 200);
        // The page shows neither the user's id nor their email.
        QVERIFY(!page.body.contains(userId.toUtf8()));
        QVERIFY(!page.body.contains("ada@x.org"));

        const Answer chosen =
            postSignInForm(server.port(), target, "signin=1&email=Ada%40x.org&password=password-1");
        QCOMPARE(chosen.status, 302);
        QVERIFY(chosen.location);
        const QByteArray prefix = "http://127.0.0.1:4711/callback?state=a%2Bb%26c%3D&x=%C3%A4&";
        // The callback's own query is kept byte for byte up to its token item.
        QVERIFY2(chosen.location->startsWith(prefix), chosen.location->constData());
        const QUrlQuery added(QString::fromUtf8(chosen.location->mid(prefix.size())));
        const auto items = added.queryItems(QUrl::FullyDecoded);
        // After the prefix come exactly three items, so the callback's own token item is replaced
        // by the one the service adds.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].first, QStringLiteral("session_id"));
        QCOMPARE(items[1].first, QStringLiteral("token"));
        QCOMPARE(items[2].first, QStringLiteral("expires_at"));
        // The expiry is an ISO 8601 instant.
        QVERIFY(tamber::rest::Instant::parseIso8601(items[2].second));

        // A real session: the backend operations take its token.
        const auto session = server.service().sessionByToken(items[1].second);
        QVERIFY(session);
        QCOMPARE(session->id, items[0].second);
        QCOMPARE(session->userId, userId);
        const QByteArray user =
            rawExchange(server.port(),
                        "GET /auth/v1/user/get_user HTTP/1.1\r\n"
                        "Authorization: Bearer " +
                            items[1].second.toUtf8() + "\r\nConnection: close\r\n\r\n");
        QVERIFY2(user.startsWith("HTTP/1.1 200 OK\r\n"), user.constData());
        QVERIFY(user.contains("ada@x.org"));

        const Answer wrong =
            postSignInForm(server.port(), target, "signin=1&email=ada%40x.org&password=password-2");
        // A wrong password and an unknown email both get 401 with no redirect, and the typed
        // password is not shown back.
        QCOMPARE(wrong.status, 401);
        QVERIFY(!wrong.location);
        QVERIFY(!wrong.body.contains("password-2"));
        const Answer unknown = postSignInForm(server.port(), target,
                                              "signin=1&email=nobody%40x.org&password=password-1");
        QCOMPARE(unknown.status, 401);
        QVERIFY(!unknown.location);
    }

    // Only a form from a page this service served signs in, and each page only once.
    void signOnFormsNeedTheirPageToken() {
        DevServer server;
        QVERIFY(server.listen());
        QVERIFY(!signUp(server, QStringLiteral("Ada"), QStringLiteral("ada@x.org")).isEmpty());
        const QByteArray target = signInPath(QStringLiteral("http://127.0.0.1:4711/cb"));
        const QByteArray otherTarget = signInPath(QStringLiteral("http://127.0.0.1:4712/cb"));
        const QByteArray signIn = "signin=1&email=ada%40x.org&password=password-1";
        const QByteArray token = formToken(call(server.port(), "GET", target).body);
        // Each page gets a new 43-character token.
        QCOMPARE(token.size(), 43);
        QVERIFY(formToken(call(server.port(), "GET", target).body) != token);

        struct Case {
            const char* what;
            QByteArray target;
            QByteArray form;
        };
        // Refused: no token, a made-up token, the token of a page for another callback, and the
        // same token again.
        const QList<Case> refused{
            {"no token", target, signIn},
            {"a made-up token", target, signIn + "&form_token=" + QByteArray(43, 'A')},
            {"a token of a page for another callback", otherTarget,
             signIn + "&form_token=" + token},
            // The post above used it up, although it was refused.
            {"a used token", target, signIn + "&form_token=" + token},
        };
        for (const Case& item : refused) {
            const Answer answer = call(server.port(), "POST", item.target, item.form);
            // Each refusal is a 403 with no redirect.
            QVERIFY2(answer.status == 403, item.what);
            QVERIFY2(!answer.location, item.what);
            // The page shown again carries a fresh token.
            QVERIFY2(!formToken(answer.body).isEmpty(), item.what);
            QVERIFY2(formToken(answer.body) != token, item.what);
        }
        const Answer page = call(server.port(), "GET", target);
        const Answer accepted =
            call(server.port(), "POST", target, signIn + "&form_token=" + formToken(page.body));
        QCOMPARE(accepted.status, 302);
        const Answer replayed =
            call(server.port(), "POST", target, signIn + "&form_token=" + formToken(page.body));
        // A token that has already signed in cannot be used again.
        QCOMPARE(replayed.status, 403);
        QVERIFY(!replayed.location);
    }

    void signOnCreatesAnAccount() {
        DevServer server;
        QVERIFY(server.listen());
        const QByteArray target = signInPath(QStringLiteral("http://[::1]:9/cb?state=s"));
        // In the form, '+' stands for a space, so the name is "Neu Nutzer" and the password
        // "geheim 123".
        const QByteArray form =
            "name=Neu+Nutzer&email=Neu%40Example.org&password=geheim+123&create=1";
        const Answer created = postSignInForm(server.port(), target, form);
        QCOMPARE(created.status, 302);
        QVERIFY(created.location);
        const QUrl location = QUrl::fromEncoded(*created.location);
        QCOMPARE(location.host(), QStringLiteral("::1"));
        QCOMPARE(QUrlQuery(location).queryItemValue(QStringLiteral("state")), QStringLiteral("s"));
        // The email is stored in lower case.
        const auto user = server.service().userByEmail(QStringLiteral("neu@example.org"));
        QVERIFY(user);
        QCOMPARE(user->name, QStringLiteral("Neu Nutzer"));
        const auto session = server.service().sessionByToken(
            QUrlQuery(location).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
        QVERIFY(session);
        QCOMPARE(session->userId, user->id);
        // The password chosen on the page is the account's.
        QVERIFY(server.service().userWithPassword(QStringLiteral("neu@example.org"),
                                                  QStringLiteral("geheim 123")));

        const Answer again = postSignInForm(server.port(), target, form);
        // Creating the same account twice gives 422.
        QCOMPARE(again.status, 422);
        QVERIFY(!again.location);
        // Refused with 400: an email without '@', a password too short, and an empty name.
        for (const QByteArray& invalid :
             {QByteArray("name=X&email=not-an-address&password=geheim+123&create=1"),
              QByteArray("name=X&email=x%40example.org&password=short&create=1"),
              QByteArray("name=&email=x%40example.org&password=geheim+123&create=1")}) {
            const Answer rejected = postSignInForm(server.port(), target, invalid);
            QVERIFY2(rejected.status == 400, invalid.constData());
            QVERIFY2(!rejected.location, invalid.constData());
        }
    }

    void signOnPageEscapesWhatItShows() {
        DevServer server;
        QVERIFY(server.listen());
        const QString name = QStringLiteral("<script>alert('x')</script> & \"Bob\"");
        const QByteArray escaped =
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Bob&quot;";
        const QByteArray target =
            signInPath(QStringLiteral("http://127.0.0.1:1/cb"), "%3Ci%3Eacme%22");
        const Answer page = call(server.port(), "GET", target);
        QCOMPARE(page.status, 200);
        // The page shows it HTML-escaped.
        QVERIFY(page.body.contains("Sign in with &lt;i&gt;acme&quot;"));
        QVERIFY(!page.body.contains("<i>"));

        // A rejected form shows what was typed, escaped as well.
        const Answer rejected = postSignInForm(
            server.port(), target,
            "create=1&email=o'neil%40x&password=geheim+123&name=" + QUrl::toPercentEncoding(name));
        QCOMPARE(rejected.status, 400);
        // The typed name comes back inside the value attribute with <, >, &, ' and " escaped.
        QVERIFY(rejected.body.contains("value=\"" + escaped + "\""));
        QVERIFY(rejected.body.contains("value=\"o&#39;neil@x\""));
        QVERIFY(!rejected.body.contains("<script>"));
    }

    // An operation for a signed-in user is refused from its head: the body never comes in.
    void refusesAnUploadWithoutSessionBeforeItsBody() {
        DevServer server;
        QVERIFY(server.listen());
        QSignalSpy logged(&server, &DevServer::requestLogged);
        const QByteArray answer = rawExchange(
            server.port(),
            "POST /main/v1/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer nope\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 250000000\r\n\r\n"
            "--b\r\n");
        // Refused from the head, with Connection: close, so the body is never read.
        QVERIFY2(answer.startsWith("HTTP/1.1 401 Unauthorized\r\n"), answer.constData());
        QVERIFY(answer.contains("\r\nConnection: close\r\n"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(entries(logged).at(0).value(QStringLiteral("status")).toInt(), 401);
        // Nothing of the declared body was counted as buffered.
        QCOMPARE(server.http().bufferedBodyBytes(), 0);
    }

    // What the bodies being read may take together is bounded; what a request took is given
    // back when it is answered.
    void boundsBodiesAcrossConnections() {
        DevServer server;
        HttpServer::Options options;
        // With this cap, two bodies of 747 bytes each (1494 in all) cannot be read at the same
        // time.
        options.maxBufferedBodyBytes = 1000;
        server.http().setOptions(options);
        QVERIFY(server.listen());
        const QString userId = signUp(server, QStringLiteral("Ada"), QStringLiteral("ada@x.org"));
        QVERIFY(!userId.isEmpty());
        auto api = tamber::Openapi::create(QUrl(server.baseUrl() + QStringLiteral("/auth")));
        const auto signedIn = tamber::testing::waitFor(api->v1UserSignInEmailPost(
            {QStringLiteral("ada@x.org"), QStringLiteral("password-1")}));
        QVERIFY(signedIn.body);
        const QByteArray feedback =
            "{\"category\":\"general\",\"rating\":5,\"feedback\":\"" + QByteArray(700, 'a') + "\"}";
        const QByteArray head =
            "POST /main/v1/submit_feedback HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Authorization: Bearer " +
            signedIn.body->token.toUtf8() +
            "\r\nContent-Type: application/json\r\nContent-Length: " +
            QByteArray::number(feedback.size()) + "\r\n";

        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, server.port());
        first.write(head + "\r\n" + feedback.left(10));
        // All 747 bytes count as soon as the head is read, although only 10 have been sent, so the
        // declared length is what is counted.
        QTRY_COMPARE_WITH_TIMEOUT(server.http().bufferedBodyBytes(), feedback.size(), 10'000);
        // Refused from its head, before its body is sent.
        const QByteArray refused = rawExchange(server.port(), head + "Connection: close\r\n\r\n");
        // The second request would exceed the cap, so it gets 503 from its head.
        QVERIFY2(refused.startsWith("HTTP/1.1 503 Service Unavailable\r\n"), refused.constData());

        first.write(feedback.mid(10));
        QSignalSpy answered(&first, &QTcpSocket::readyRead);
        QVERIFY(answered.wait(10'000));
        QVERIFY(first.readAll().startsWith("HTTP/1.1 200 OK\r\n"));
        // Once the first is answered, its bytes are given back, and the same request is accepted.
        QCOMPARE(server.http().bufferedBodyBytes(), 0);
        const QByteArray accepted =
            rawExchange(server.port(), head + "Connection: close\r\n\r\n" + feedback);
        QVERIFY2(accepted.startsWith("HTTP/1.1 200 OK\r\n"), accepted.constData());
        // Both accepted submissions were stored.
        QCOMPARE(server.service().feedback().size(), 2);
    }

    // A peer that sends requests without taking the answers is not read meanwhile; it gets
    // every answer once it reads them.
    void stopsReadingWhileAnswersAreNotTaken() {
        DevServer server;
        QVERIFY(server.listen());
        QSignalSpy logged(&server, &DevServer::requestLogged);
        QSignalSpy paused(&server.http(), &HttpServer::readingPaused);
        const QByteArray request = "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // So many pipelined requests that the answers fill the socket buffers while the peer is
        // not reading.
        constexpr int kRequests = 120'000;
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.port());
        peer.write(request.repeated(kRequests));
        // The server stops reading from this connection.
        QVERIFY(paused.wait(30'000));
        // Requests not yet read have not been logged either.
        QVERIFY(logged.size() < kRequests);

        // Counted across reads: a status line may be split between two.
        const QByteArray statusLine = "HTTP/1.1 404 Not Found\r\n";
        QByteArray tail;
        qsizetype answers = 0;
        while (answers < kRequests) {
            if (peer.bytesAvailable() == 0) {
                QSignalSpy more(&peer, &QTcpSocket::readyRead);
                QVERIFY(more.wait(30'000));
            }
            const QByteArray bytes = tail + peer.readAll();
            answers += bytes.count(statusLine);
            // Keeping one byte less than a status line means a line split across reads is counted
            // once, and a whole line is never counted twice.
            tail = bytes.right(statusLine.size() - 1);
        }
        QCOMPARE(answers, kRequests);
        // In the end every request was read, answered and logged.
        QCOMPARE(logged.size(), kRequests);
    }

    // A request must arrive in time, and a connection kept alive without one ends.
    void endsConnectionsWithoutProgress() {
        DevServer server;
        HttpServer::Options options;
        // Short enough for the test to wait it out.
        options.idleTimeout = std::chrono::milliseconds(200);
        server.http().setOptions(options);
        QVERIFY(server.listen());
        QSignalSpy logged(&server, &DevServer::requestLogged);
        const QByteArray partial =
            rawExchange(server.port(), "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: ");
        // A head still unfinished when the timeout passes gets 408, and that is logged.
        QVERIFY2(partial.startsWith("HTTP/1.1 408 Request Timeout\r\n"), partial.constData());
        QCOMPARE(entries(logged).at(0).value(QStringLiteral("status")).toInt(), 408);

        const QByteArray idle =
            rawExchange(server.port(), "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // A complete request is answered, and the kept-alive connection then ends with no second
        // answer.
        QVERIFY2(idle.startsWith("HTTP/1.1 404 Not Found\r\n"), idle.constData());
        QCOMPARE(idle.count("HTTP/1.1"), 1);
    }

    // Connections beyond the cap are closed at once; a place that comes free is taken again.
    void capsOpenConnections() {
        DevServer server;
        HttpServer::Options options;
        // Only two connections at a time.
        options.maxConnections = 2;
        server.http().setOptions(options);
        QVERIFY(server.listen());
        const QByteArray request = "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 2; ++i) {
            auto& socket = held.emplace_back(std::make_unique<QTcpSocket>());
            socket->connectToHost(QHostAddress::LocalHost, server.port());
            socket->write(request);
            // Each held connection is answered, so both places are taken.
            QSignalSpy answered(socket.get(), &QTcpSocket::readyRead);
            QVERIFY(answered.wait(10'000));
        }
        // The third connection is closed without an answer.
        QVERIFY(rawExchange(server.port(), request).isEmpty());

        held.front()->disconnectFromHost();
        QByteArray answer;
        // Retried because freeing the first place may take a moment to be seen.
        for (int attempt = 0; attempt < 100 && answer.isEmpty(); ++attempt) {
            answer =
                rawExchange(server.port(),
                            "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        }
        QVERIFY2(answer.startsWith("HTTP/1.1 404 Not Found\r\n"), answer.constData());
    }

    // Only the names the server is reached by: a page elsewhere that a browser was pointed
    // here by a rebound DNS name carries its own.
    void answersItsOwnHostNamesOnly() {
        DevServer server;
        QVERIFY(server.listen());
        const QByteArray port = QByteArray::number(server.port());
        const QList<QPair<QByteArray, bool>> hosts{
            {"127.0.0.1:" + port, true},
            {"localhost:" + port, true},
            {"LocalHost:" + port, true},
            {"[::1]:" + port, true},
            {"evil.example:" + port, false},
            {"127.0.0.1:" + QByteArray::number(server.port() + 1), false},
            {"localhost", true},
            {"localhost.evil.example", false},
        };
        for (const auto& [host, allowed] : hosts) {
            const QByteArray answer =
                rawExchange(server.port(), "GET /nope HTTP/1.1\r\nHost: " + host +
                                               "\r\nConnection: close\r\n\r\n");
            // A refused Host gets 400 before routing; an allowed one reaches the 404 for the
            // unknown path.
            QVERIFY2(answer.startsWith(allowed ? "HTTP/1.1 404 " : "HTTP/1.1 400 "),
                     host.constData());
        }
    }

    void wrongMethodNamesTheAllowedOnes_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("allowed");
        // Each row names a request with the wrong method and the Allow value expected. A path
        // under /auth/v1/user that no operation uses still expects POST.
        QTest::newRow("upload") << QByteArray("GET /main/v1/transcribe") << QByteArray("POST");
        QTest::newRow("user") << QByteArray("POST /auth/v1/user/get_user") << QByteArray("GET");
        QTest::newRow("auth below /user")
            << QByteArray("GET /auth/v1/user/anything") << QByteArray("POST");
        QTest::newRow("sign-in page")
            << QByteArray("DELETE /auth/v1/oauth2/sign-in/korvel") << QByteArray("GET, POST");
    }
    void wrongMethodNamesTheAllowedOnes() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, allowed);
        DevServer server;
        QVERIFY(server.listen());
        const QByteArray answer =
            rawExchange(server.port(), request + " HTTP/1.1\r\nConnection: close\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 405 Method Not Allowed\r\n"), answer.constData());
        // The 405 names the allowed methods in an Allow header.
        QVERIFY2(answer.contains("\r\nAllow: " + allowed + "\r\n"), answer.constData());
    }

    // Texts beyond their limit are refused, not kept.
    void boundsTextFields() {
        DevServer server;
        QVERIFY(server.listen());
        const auto post = [&](const QByteArray& path, const QJsonObject& body,
                              const QString& token = {}) {
            const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
            QByteArray request = "POST " + path + " HTTP/1.1\r\nContent-Type: application/json\r\n";
            if (!token.isEmpty()) {
                request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
            }
            request += "Content-Length: " + QByteArray::number(json.size()) +
                       "\r\nConnection: close\r\n\r\n" + json;
            return parseAnswer(rawExchange(server.port(), request));
        };
        const auto signUpWith = [&](const QString& name, const QString& email) {
            return post("/auth/v1/user/sign-up-email",
                        {{QStringLiteral("name"), name},
                         {QStringLiteral("email"), email},
                         {QStringLiteral("password"), QStringLiteral("password-1")}});
        };
        const QString domain = QStringLiteral("@example.org");
        // A 257-character name is refused; 256 is accepted below.
        QCOMPARE(signUpWith(QString(257, u'n'), QStringLiteral("a@example.org")).status, 400);
        // A 321-character email is refused; 320 is accepted below.
        QCOMPARE(
            signUpWith(QStringLiteral("N"), QString(321 - domain.size(), u'e') + domain).status,
            400);
        // The refused sign-ups created no account.
        QVERIFY(!server.service().userByEmail(QStringLiteral("a@example.org")));
        const Answer accepted =
            signUpWith(QString(256, u'n'), QString(320 - domain.size(), u'e') + domain);
        QCOMPARE(accepted.status, 200);
        const QString token = jsonObject(accepted.body).value(QStringLiteral("token")).toString();

        const auto feedback = [&](qsizetype length) {
            return post("/main/v1/submit_feedback",
                        {{QStringLiteral("category"), QStringLiteral("general")},
                         {QStringLiteral("rating"), 4},
                         {QStringLiteral("feedback"), QString(length, u'f')}},
                        token)
                .status;
        };
        // Feedback of 10,001 characters is refused, 10,000 accepted, and only that one is stored.
        QCOMPARE(feedback(10'001), 400);
        QCOMPARE(feedback(10'000), 200);
        QCOMPARE(server.service().feedback().size(), 1);
    }

    // A session can be renewed for a while after it expired, not long after.
    void renewsOnlyRecentlyExpiredSessions() {
        DevServer server;
        QVERIFY(server.listen());
        auto api = tamber::Openapi::create(QUrl(server.baseUrl() + QStringLiteral("/auth")));
        const auto signedUp = tamber::testing::waitFor(api->v1UserSignUpEmailPost(
            {QStringLiteral("Ada"), QStringLiteral("ada@x.org"), QStringLiteral("password-1")}));
        QVERIFY(signedUp.body);
        const QString token = signedUp.body->token;
        const auto refresh = [&] {
            return parseAnswer(
                       rawExchange(server.port(),
                                   "POST /auth/v1/user/refresh-session HTTP/1.1\r\n"
                                   "Authorization: Bearer " +
                                       token.toUtf8() +
                                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"))
                .status;
        };
        const auto now = tamber::rest::Instant::nowUtc();
        // Expired an hour ago: renewing succeeds and moves the expiry to now or later.
        QVERIFY(server.service().setSessionExpiry(token, now.addMicros(-3600LL * 1000000)));
        QCOMPARE(refresh(), 200);
        QVERIFY(!server.service().sessionByToken(token)->expiresAt.isBefore(now));
        QVERIFY(
            server.service().setSessionExpiry(token, now.addMicros(-8LL * 24 * 3600 * 1000000)));
        QCOMPARE(refresh(), 401);
    }

    void httpEdges_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("unknown path")
            << QByteArray("GET /nope HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("backend without token")
            << QByteArray("GET /user/v1/get_user_settings HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 401 Unauthorized");
        QTest::newRow("wrong method")
            << QByteArray("GET /main/v1/transcribe HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 405 Method Not Allowed");
        // A declared length far above any limit gets 413 from the head alone.
        QTest::newRow("too large")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n")
            << QByteArray("HTTP/1.1 413 Content Too Large");
        QTest::newRow("foreign host")
            << QByteArray("GET /nope HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 400 Bad Request");
        // Two Content-Length headers are refused even though they agree.
        QTest::newRow("duplicate Content-Length")
            << QByteArray("POST /nope HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\na")
            << QByteArray("HTTP/1.1 400 Bad Request");
        // Exactly the limit without an end, so the server has read everything when it answers.
        const QByteArray endless = "GET / HTTP/1.1\r\nX-Filler: ";
        QTest::newRow("header too large")
            << endless + QByteArray(64 * 1024 - endless.size(), 'a')
            << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
        // Chunked bodies are refused as not implemented.
        QTest::newRow("chunked") << QByteArray(
                                        "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << QByteArray("HTTP/1.1 501 Not Implemented");
        QTest::newRow("garbage") << QByteArray("hello\r\n\r\n")
                                 << QByteArray("HTTP/1.1 400 Bad Request");
        // A body that is not JSON is a 400 from the service itself.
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
        QSignalSpy logged(&server, &DevServer::requestLogged);
        const QByteArray answer = rawExchange(server.port(), request);
        QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.constData());
        // Also a request refused before it could be read gets its one line.
        QCOMPARE(logged.size(), 1);
        QCOMPARE(entries(logged).at(0).value(QStringLiteral("status")).toInt(),
                 statusLine.split(' ').at(1).toInt());
    }
};

QTEST_MAIN(DevserverTest)
#include "devserver_test.moc"
