#include "tamber_auth/login/oauth2_redirect_server.h"
#include "tamber_http/testing/raw_exchange.h"
#include "tamber_utils/testing/wait_for.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <array>
#include <memory>

using tamber::AuthSession;
using tamber::OAuth2RedirectError;
using tamber::OAuth2RedirectServer;
using tamber::http::testing::rawExchange;

namespace {

struct HttpAnswer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

HttpAnswer parseAnswer(const QByteArray& raw) {
    HttpAnswer answer;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return answer;
    }
    answer.status = raw.left(raw.indexOf("\r\n")).split(' ').value(1).toInt();
    answer.headers = raw.left(headEnd);
    answer.body = raw.mid(headEnd + 4);
    return answer;
}

QByteArray requestBytes(const QByteArray& target, const QByteArray& host) {
    QByteArray bytes = "GET " + target + " HTTP/1.1\r\n";
    if (!host.isEmpty()) {
        bytes += "Host: " + host + "\r\n";
    }
    return bytes + "Connection: close\r\n\r\n";
}

struct Started {
    QUrl callback;
    quint16 port = 0;
    QString state;
};

Started startServer(OAuth2RedirectServer& server) {
    Started started;
    started.callback = QUrl(tamber::testing::waitFor(server.start()));
    started.port = static_cast<quint16>(started.callback.port());
    started.state = QUrlQuery(started.callback).queryItemValue(QStringLiteral("state"));
    return started;
}

QByteArray hostOf(const Started& started) {
    return "127.0.0.1:" + QByteArray::number(started.port);
}

HttpAnswer get(const Started& started, const QByteArray& target) {
    return parseAnswer(rawExchange(started.port, requestBytes(target, hostOf(started))));
}

QByteArray callbackTarget(const Started& started, const QByteArray& extraQuery) {
    QByteArray target = "/callback?state=" + QUrl::toPercentEncoding(started.state);
    if (!extraQuery.isEmpty()) {
        target += '&' + extraQuery;
    }
    return target;
}

QByteArray headerOf(const HttpAnswer& answer, const QByteArray& name) {
    for (const QByteArray& line : answer.headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// Plays a browser on a callback: a redirect is followed to the page it names.
HttpAnswer signIn(const Started& started, const QByteArray& sessionQuery) {
    const HttpAnswer answer = get(started, callbackTarget(started, sessionQuery));
    if (answer.status != 303) {
        return answer;
    }
    return get(started, QUrl(QString::fromLatin1(headerOf(answer, "Location")))
                            .path(QUrl::FullyEncoded)
                            .toLatin1());
}

const QByteArray kValidSession = "session_id=s-1&token=t-1&expires_at=2030-01-02T03%3A04%3A05.000Z";

constexpr std::chrono::milliseconds kNoPause{0};
const std::chrono::milliseconds kDefaultPause = OAuth2RedirectServer::Options{}.completionDelay;

OAuth2RedirectServer::Options withoutPause() {
    OAuth2RedirectServer::Options options;
    options.completionDelay = kNoPause;
    return options;
}

// Awaits a receiver's outcome on its own and notes how it ended.
QCoro::Task<> noteOutcome(QCoro::Task<AuthSession> completion, bool& ended, QString& failure) {
    try {
        co_await std::move(completion);
    } catch (const OAuth2RedirectError& error) {
        failure = QString::fromUtf8(error.what());
    }
    ended = true;
}

// Ends once every completion pause of this length begun before it has run out: precise timers
// of one length fire in the order they were started.
class PausesSoFar {
public:
    explicit PausesSoFar(std::chrono::milliseconds pause) {
        QTimer::singleShot(pause, Qt::PreciseTimer, &context_, [this] { over_ = true; });
    }
    [[nodiscard]] bool await() {
        return QTest::qWaitFor([this] { return over_; }, 10'000);
    }

private:
    QObject context_;
    bool over_ = false;
};

}  // namespace

class OAuth2RedirectServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startYieldsLoopbackCallbackWithFreshState() {
        OAuth2RedirectServer first;
        OAuth2RedirectServer second;
        const Started a = startServer(first);
        const Started b = startServer(second);
        QCOMPARE(a.callback.scheme(), QStringLiteral("http"));
        QCOMPARE(a.callback.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(a.callback.path(), QStringLiteral("/callback"));
        QVERIFY(a.port != 0);
        QVERIFY(a.port != b.port);
        const QString text = a.callback.toString();
        QCOMPARE(text,
                 QStringLiteral("http://127.0.0.1:%1/callback?state=%2").arg(a.port).arg(a.state));
        // 256 random bits, URL-safe
        QVERIFY(
            QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(a.state).hasMatch());
        QVERIFY(a.state != b.state);
    }

    void startTwiceFails() {
        OAuth2RedirectServer server;
        startServer(server);
        try {
            tamber::testing::waitFor(server.start());
            QFAIL("second start() succeeded");
        } catch (const OAuth2RedirectError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Server already running"));
        }
        QVERIFY(server.isListening());
    }

    void otherPathsAreNotFoundAndServerKeepsListening_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("favicon") << QByteArray("/favicon.ico");
        QTest::newRow("root") << QByteArray("/");
        QTest::newRow("callback prefix") << QByteArray("/callbackx?state=a");
        QTest::newRow("callback subpath") << QByteArray("/callback/");
        QTest::newRow("case") << QByteArray("/Callback");
        QTest::newRow("result page before the outcome") << QByteArray("/done");
    }
    void otherPathsAreNotFoundAndServerKeepsListening() {
        QFETCH(QByteArray, target);
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        const HttpAnswer answer = get(started, target);
        QCOMPARE(answer.status, 404);
        QCOMPARE(answer.body, QByteArray("Not Found"));
        QVERIFY(server.isListening());
        QVERIFY(!server.isCompleted());
        QCOMPARE(signIn(started, kValidSession).status, 200);
    }

    void realHttpClientGetsNotFoundAndSuccessPage() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        QNetworkAccessManager network;
        QNetworkReply* notFound = network.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(started.port))));
        QSignalSpy notFoundDone(notFound, &QNetworkReply::finished);
        QVERIFY(notFoundDone.wait());
        QCOMPARE(notFound->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(notFound->readAll(), QByteArray("Not Found"));

        QUrl callback = started.callback;
        QUrlQuery query(callback);
        query.addQueryItem(QStringLiteral("session_id"), QStringLiteral("s-1"));
        query.addQueryItem(QStringLiteral("token"), QStringLiteral("t-1"));
        query.addQueryItem(QStringLiteral("expires_at"),
                           QStringLiteral("2030-01-02T03:04:05.000Z"));
        callback.setQuery(query);
        QNetworkReply* reply = network.get(QNetworkRequest(callback));
        QSignalSpy redirected(reply, &QNetworkReply::redirected);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait());
        // The page the browser ends on, and keeps in its history, carries nothing secret.
        QCOMPARE(redirected.count(), 1);
        QCOMPARE(reply->url(), QUrl(QStringLiteral("http://127.0.0.1:%1/done").arg(started.port)));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("text/html; charset=utf-8"));
        const QByteArray page = reply->readAll();
        QVERIFY(page.startsWith("<!DOCTYPE html>"));
        QVERIFY(page.contains("<h2>Login successful</h2>"));
        QVERIFY(page.contains("<p>You can close this window.</p>"));
        QVERIFY(page.contains("window.close()"));
        QVERIFY(page.contains("sans-serif"));
        const AuthSession session = tamber::testing::waitFor(server.completion());
        QCOMPARE(session.id, QStringLiteral("s-1"));
        QCOMPARE(session.token, QStringLiteral("t-1"));
        QCOMPARE(session.expiresAt.toIso8601(), QStringLiteral("2030-01-02T03:04:05.000Z"));
        delete reply;
        delete notFound;
    }

    void successRedirectsToACleanPageAndCompletesAfterIt() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        QSignalSpy completed(&server, &OAuth2RedirectServer::completed);
        const HttpAnswer redirect = get(started, callbackTarget(started, kValidSession));
        QCOMPARE(redirect.status, 303);
        QCOMPARE(headerOf(redirect, "Location"), "http://" + hostOf(started) + "/done");
        QVERIFY(!redirect.body.contains("t-1"));
        // The receiver waits for the browser to fetch the page, however long the pause.
        QVERIFY(PausesSoFar(kDefaultPause).await());
        QVERIFY(!server.isCompleted());
        QVERIFY(server.isListening());

        QElapsedTimer sincePage;
        sincePage.start();
        const HttpAnswer page = get(started, "/done");
        QCOMPARE(page.status, 200);
        QVERIFY(page.headers.contains("Content-Type: text/html; charset=utf-8"));
        QVERIFY(page.body.contains("Login successful"));
        QVERIFY(!server.isCompleted());
        QCOMPARE(completed.count(), 0);
        QVERIFY(completed.wait());
        QVERIFY(sincePage.elapsed() >= kDefaultPause.count());
        QVERIFY(server.isCompleted());
        QVERIFY(!server.isListening());
        QCOMPARE(server.completedSession()->id, QStringLiteral("s-1"));
        // Afterwards nobody is listening on the port any more.
        QCOMPARE(get(started, callbackTarget(started, kValidSession)).status, 0);
        QCOMPARE(completed.count(), 1);
    }

    void successCompletesWhenThePageIsNeverFetched() {
        OAuth2RedirectServer::Options options;
        options.requestTimeout = std::chrono::milliseconds(200);
        OAuth2RedirectServer server(options);
        const Started started = startServer(server);
        QSignalSpy completed(&server, &OAuth2RedirectServer::completed);
        QCOMPARE(get(started, callbackTarget(started, kValidSession)).status, 303);
        QVERIFY(completed.wait());
        QCOMPARE(tamber::testing::waitFor(server.completion()).id, QStringLiteral("s-1"));
        QVERIFY(!server.isListening());
    }

    // The browser already shows "Login successful": nothing after that changes the outcome.
    void laterCallbacksChangeNothing_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("error") << QByteArray("error=late");
        QTest::newRow("other session")
            << QByteArray("session_id=s-2&token=t-2&expires_at=2031-01-01T00%3A00%3A00Z");
        QTest::newRow("unparsable expiry")
            << QByteArray("session_id=s-2&token=t-2&expires_at=tomorrow");
        QTest::newRow("incomplete") << QByteArray("session_id=s-2");
    }
    void laterCallbacksChangeNothing() {
        QFETCH(QByteArray, query);
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        QSignalSpy completed(&server, &OAuth2RedirectServer::completed);
        QCOMPARE(get(started, callbackTarget(started, kValidSession)).status, 303);
        const HttpAnswer late = get(started, callbackTarget(started, query));
        QCOMPARE(late.status, 409);
        QCOMPARE(late.body, QByteArray("Sign-on already finished"));
        QVERIFY(!server.isCompleted());
        QCOMPARE(get(started, "/done").status, 200);
        QVERIFY(completed.wait());
        QCOMPARE(tamber::testing::waitFor(server.completion()).id, QStringLiteral("s-1"));
        QCOMPARE(completed.count(), 1);
    }

    void missingSessionParametersAreRejected_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("no session_id") << QByteArray("token=t&expires_at=2030-01-01T00%3A00%3A00Z");
        QTest::newRow("no token") << QByteArray("session_id=s&expires_at=2030-01-01T00%3A00%3A00Z");
        QTest::newRow("no expires_at") << QByteArray("session_id=s&token=t");
    }
    void missingSessionParametersAreRejected() {
        QFETCH(QByteArray, query);
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        const HttpAnswer answer = get(started, callbackTarget(started, query));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.body, QByteArray("Missing code or state"));
        QVERIFY(server.isListening());
        QVERIFY(!server.isCompleted());
        QCOMPARE(signIn(started, kValidSession).status, 200);
        QCOMPARE(tamber::testing::waitFor(server.completion()).token, QStringLiteral("t-1"));
    }

    void callbacksWithoutTheRightStateAreIgnored_data() {
        QTest::addColumn<QByteArray>("stateQuery");  // %1 stands for the server's state
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("missing") << QByteArray() << QByteArray("Missing code or state");
        QTest::newRow("empty") << QByteArray("state=") << QByteArray("Invalid state");
        QTest::newRow("other") << QByteArray("state=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
                               << QByteArray("Invalid state");
        QTest::newRow("prefix") << QByteArray("state=%1").replace("%1", "PREFIX")
                                << QByteArray("Invalid state");
        QTest::newRow("longer") << QByteArray("state=%1x") << QByteArray("Invalid state");
        QTest::newRow("last char") << QByteArray("state=%1~") << QByteArray("Invalid state");
    }
    void callbacksWithoutTheRightStateAreIgnored() {
        QFETCH(QByteArray, stateQuery);
        QFETCH(QByteArray, body);
        OAuth2RedirectServer server(withoutPause());
        const Started started = startServer(server);
        QByteArray state = started.state.toLatin1();
        if (stateQuery == "state=PREFIX") {
            stateQuery = "state=" + state.left(state.size() - 1);
        } else if (stateQuery.endsWith('~')) {
            state[state.size() - 1] = state.endsWith('A') ? 'B' : 'A';
            stateQuery = "state=" + state;
        } else {
            stateQuery.replace("%1", state);
        }
        QByteArray target = "/callback?" + kValidSession;
        if (!stateQuery.isEmpty()) {
            target += '&' + stateQuery;
        }
        for (const QByteArray& extra : {QByteArray(), QByteArray("&error=x")}) {
            const HttpAnswer answer = get(started, target + extra);
            QCOMPARE(answer.status, 400);
            QCOMPARE(answer.body, body);
        }
        QVERIFY(PausesSoFar(kNoPause).await());
        QVERIFY(!server.isCompleted());
        QVERIFY(server.isListening());
        QCOMPARE(signIn(started, kValidSession).status, 200);
        QCOMPARE(tamber::testing::waitFor(server.completion()).id, QStringLiteral("s-1"));
    }

    void stateOfAnotherServerIsRejected() {
        OAuth2RedirectServer first;
        OAuth2RedirectServer second;
        const Started a = startServer(first);
        const Started b = startServer(second);
        Started crossed = a;
        crossed.state = b.state;
        QCOMPARE(get(crossed, callbackTarget(crossed, kValidSession)).status, 400);
        QVERIFY(!first.isCompleted());
    }

    void foreignHostIsRejected_data() {
        QTest::addColumn<QByteArray>("host");  // PORT stands for the server's port
        QTest::newRow("rebound name") << QByteArray("attacker.example:PORT");
        QTest::newRow("localhost") << QByteArray("localhost:PORT");
        QTest::newRow("no port") << QByteArray("127.0.0.1");
        QTest::newRow("other port") << QByteArray("127.0.0.1:1");
        QTest::newRow("missing") << QByteArray();
    }
    void foreignHostIsRejected() {
        QFETCH(QByteArray, host);
        OAuth2RedirectServer server(withoutPause());
        const Started started = startServer(server);
        host.replace("PORT", QByteArray::number(started.port));
        const HttpAnswer answer = parseAnswer(
            rawExchange(started.port, requestBytes(callbackTarget(started, kValidSession), host)));
        QCOMPARE(answer.status, 400);
        QVERIFY(PausesSoFar(kNoPause).await());
        QVERIFY(!server.isCompleted());
        QVERIFY(server.isListening());
        // Nor is the result page shown to another name.
        QCOMPARE(get(started, callbackTarget(started, kValidSession)).status, 303);
        const HttpAnswer page = parseAnswer(rawExchange(started.port, requestBytes("/done", host)));
        QCOMPARE(page.status, 400);
        QVERIFY(!page.body.contains("Login successful"));
        QVERIFY(PausesSoFar(kNoPause).await());
        QVERIFY(!server.isCompleted());
    }

    void duplicateHostHeaderIsRejected() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        const QByteArray bytes = "GET " + callbackTarget(started, kValidSession) +
                                 " HTTP/1.1\r\nHost: " + hostOf(started) +
                                 "\r\nHost: attacker.example\r\n\r\n";
        QCOMPARE(parseAnswer(rawExchange(started.port, bytes)).status, 400);
        QVERIFY(!server.isCompleted());
    }

    void oversizedRequestIsRefused() {
        OAuth2RedirectServer server(withoutPause());
        const Started started = startServer(server);
        const QByteArray filler = "X-Filler: " + QByteArray(9000, 'a') + "\r\n";
        const QByteArray bytes = "GET " + callbackTarget(started, kValidSession) +
                                 " HTTP/1.1\r\nHost: " + hostOf(started) + "\r\n" + filler + "\r\n";
        const HttpAnswer answer = parseAnswer(rawExchange(started.port, bytes));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.body, QByteArray("Request too large"));
        // A header that never ends is cut off too.
        const HttpAnswer endless = parseAnswer(rawExchange(
            started.port, "GET /callback HTTP/1.1\r\nX-Endless: " + QByteArray(10000, 'b')));
        QCOMPARE(endless.status, 400);
        QVERIFY(PausesSoFar(kNoPause).await());
        QVERIFY(!server.isCompleted());
        QCOMPARE(signIn(started, kValidSession).status, 200);
    }

    void slowRequestTimesOut() {
        OAuth2RedirectServer::Options options;
        options.requestTimeout = std::chrono::milliseconds(200);
        OAuth2RedirectServer server(options);
        const Started started = startServer(server);
        const HttpAnswer answer =
            parseAnswer(rawExchange(started.port, "GET /callback?state=x HTTP/1.1\r\nHost: "));
        QCOMPARE(answer.status, 408);
        QVERIFY(server.isListening());
        QCOMPARE(signIn(started, kValidSession).status, 200);
    }

    void errorCallbackShowsEscapedFailurePageAndFails() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        QSignalSpy completed(&server, &OAuth2RedirectServer::completed);
        const QString errorText = QStringLiteral("<b onload=\"x('y')\">A & B</b> ünd");
        const HttpAnswer answer =
            get(started, callbackTarget(started, "error=" + QUrl::toPercentEncoding(errorText)));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.headers.contains("Content-Type: text/html; charset=utf-8"));
        QCOMPARE(
            QString::fromUtf8(answer.body),
            QStringLiteral("<h2>Login failed</h2><p>&lt;b onload=&quot;x(&#39;y&#39;)&quot;&gt;A "
                           "&amp; B&lt;/b&gt; ünd</p>"));
        QVERIFY(server.isCompleted());
        QCOMPARE(completed.count(), 1);
        QVERIFY(!server.isListening());
        try {
            tamber::testing::waitFor(server.completion());
            QFAIL("completion succeeded");
        } catch (const OAuth2RedirectError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("OAuth2 error: ") + errorText);
        }
    }

    void unparsableExpiryEndsTheSignOn() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        const HttpAnswer answer =
            get(started, callbackTarget(started, "session_id=s&token=t&expires_at=tomorrow"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("<h2>Login failed</h2><p>Invalid expires_at</p>"));
        QVERIFY(server.isCompleted());
        QVERIFY(!server.completedSession());
        QVERIFY_THROWS_EXCEPTION(OAuth2RedirectError,
                                 tamber::testing::waitFor(server.completion()));
    }

    void parametersAreDecoded() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        QCOMPARE(signIn(started,
                        "session_id=a+b%2Bc&token=t%26%3D1&expires_at=2030-01-"
                        "02T04%3A04%3A05%2B01%3A00")
                     .status,
                 200);
        const AuthSession session = tamber::testing::waitFor(server.completion());
        QCOMPARE(session.id, QStringLiteral("a b+c"));
        QCOMPARE(session.token, QStringLiteral("t&=1"));
        QCOMPARE(session.expiresAt.toIso8601(), QStringLiteral("2030-01-02T03:04:05.000Z"));
    }

    void severalServersCompleteOnTheirOwn() {
        OAuth2RedirectServer first;
        OAuth2RedirectServer second;
        OAuth2RedirectServer third;
        const Started a = startServer(first);
        const Started b = startServer(second);
        const Started c = startServer(third);
        QCOMPARE(signIn(b, "session_id=b&token=tb&expires_at=2030-01-01T00%3A00%3A00Z").status,
                 200);
        QCOMPARE(tamber::testing::waitFor(second.completion()).id, QStringLiteral("b"));
        QVERIFY(!first.isCompleted());
        QVERIFY(first.isListening());
        QVERIFY(third.isListening());
        QCOMPARE(signIn(a, "session_id=a&token=ta&expires_at=2030-01-01T00%3A00%3A00Z").status,
                 200);
        QCOMPARE(tamber::testing::waitFor(first.completion()).id, QStringLiteral("a"));
        QCOMPARE(get(c, callbackTarget(c, "error=cancelled")).status, 200);
        QVERIFY_THROWS_EXCEPTION(OAuth2RedirectError, tamber::testing::waitFor(third.completion()));
    }

    void stopClosesAndDropsOpenConnections() {
        OAuth2RedirectServer server;
        const Started started = startServer(server);
        QTcpSocket idle;
        idle.connectToHost(QHostAddress(QHostAddress::LocalHost), started.port);
        QVERIFY(idle.waitForConnected(5000));
        idle.write("GET /callback HTTP/1.1\r\n");
        QTest::qWait(50);
        tamber::testing::waitFor(server.stop());
        QVERIFY(!server.isListening());
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(get(started, callbackTarget(started, kValidSession)).status, 0);
        tamber::testing::waitFor(server.stop());  // closing an absent server does nothing
        QVERIFY(!server.isCompleted());
        // A stopped receiver may be started again on a new port.
        const Started again = startServer(server);
        QVERIFY(server.isListening());
        QCOMPARE(signIn(again, kValidSession).status, 200);
    }

    void connectionsBeyondTheCapAreClosed() {
        OAuth2RedirectServer::Options options;
        options.maxConnections = 3;
        OAuth2RedirectServer server(options);
        const Started started = startServer(server);
        // Connections that have begun a request and hold on to it.
        std::array<QTcpSocket, 3> held;
        for (QTcpSocket& socket : held) {
            socket.connectToHost(QHostAddress(QHostAddress::LocalHost), started.port);
            QVERIFY(socket.waitForConnected(5000));
            socket.write("GET " + callbackTarget(started, kValidSession) + " HTTP/1.1\r\n");
        }
        // One more is closed unanswered, whatever it asks.
        QCOMPARE(get(started, callbackTarget(started, kValidSession)).status, 0);
        QVERIFY(!server.isCompleted());
        // The ones within the cap are served as usual.
        const auto finish = [&started](QTcpSocket& socket) {
            socket.write("Host: " + hostOf(started) + "\r\n\r\n");
            const bool closed = QTest::qWaitFor(
                [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
            return closed ? parseAnswer(socket.readAll()).status : -1;
        };
        QCOMPARE(finish(held[0]), 303);
        QCOMPARE(finish(held[1]), 409);
        QCOMPARE(held[2].state(), QAbstractSocket::ConnectedState);
        // Connections that ended make room again.
        QCOMPARE(get(started, "/done").status, 200);
        QCOMPARE(tamber::testing::waitFor(server.completion()).id, QStringLiteral("s-1"));
    }

    void destroyedReceiverAbandonsItsWaiters() {
        auto server = std::make_unique<OAuth2RedirectServer>();
        startServer(*server);
        std::array<bool, 2> ended{};
        std::array<QString, 2> failures;
        QCoro::Task<> first = noteOutcome(server->completion(), ended[0], failures[0]);
        QCoro::Task<> second = noteOutcome(server->completion(), ended[1], failures[1]);
        server.reset();
        // Not from inside the destructor: the waiters resume on a later turn.
        QVERIFY(!ended[0] && !ended[1]);
        QTRY_VERIFY(ended[0] && ended[1]);
        QCOMPARE(failures[0], QStringLiteral("Sign-on abandoned"));
        QCOMPARE(failures[1], QStringLiteral("Sign-on abandoned"));
    }

    void escapesTheFiveHtmlCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("access_denied")
                               << QStringLiteral("access_denied");
        QTest::newRow("all five") << QStringLiteral("&<>\"'")
                                  << QStringLiteral("&amp;&lt;&gt;&quot;&#39;");
        QTest::newRow("already escaped") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
        QTest::newRow("empty") << QString() << QString();
    }
    void escapesTheFiveHtmlCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(tamber::escapeHtml(text), escaped);
    }
};

int runOAuth2RedirectServerTest(int argc, char** argv) {
    OAuth2RedirectServerTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "oauth2_redirect_server_test.moc"
