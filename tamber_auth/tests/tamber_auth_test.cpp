#include "tamber_auth/session/auth_api_error.h"
#include "tamber_auth/tamber_auth_api_controller.h"

#include "devserver/dev_server.h"
#include "parlo_server/api/parlo_backend_api.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

Q_DECLARE_METATYPE(std::optional<QString>)

using namespace tamber;
using parlo::devserver::DevServer;
using parlo::devserver::HttpRequest;
using parlo::devserver::HttpResponse;
using parlo::devserver::HttpServer;
using tamber::rest::Instant;
using tamber::testing::waitUntil;

namespace {

// Collects every debug line while alive.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                              const QString& message) { lines().append(message); });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_;
};

QString uniqueEmail() {
    return QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@example.org");
}

const Instant kPast = Instant::fromMicrosSinceEpoch(946684800000000, true);  // 2000-01-01

}  // namespace

class TamberAuthTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SecureKeyValueStore> store_;
    QString namespace_;

    std::unique_ptr<TamberAuthApiController> makeController(const QString& baseUrl) {
        auto controller = std::make_unique<TamberAuthApiController>(
            QUrl(baseUrl + QStringLiteral("/auth")), *store_);
        [&] {
            QVERIFY(waitUntil(
                controller->sessionSubject(), [](const auto& state) { return state.has_value(); },
                std::chrono::seconds(20)));
        }();
        return controller;
    }

    // Signs up at the devserver and makes that the controller's session.
    AuthSession signUp(TamberAuthApiController& controller) {
        const auto response = tamber::testing::waitFor(controller.api().v1UserSignUpEmailPost(
            {QStringLiteral("Bea"), uniqueEmail(), QStringLiteral("long enough")}));
        if (!response.body) {
            qFatal("sign-up failed");
        }
        AuthSession session{response.body->sessionId, response.body->token,
                            response.body->expiresAt};
        tamber::testing::waitFor(controller.setSession(session));
        return session;
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("tamber_auth_test"));
    }

    void init() {
        namespace_ = QStringLiteral("parlo_test_") + QUuid::createUuid().toString(QUuid::Id128);
        store_ = std::make_unique<SecureKeyValueStore>(namespace_);
    }

    void cleanup() {
        if (store_) {
            tamber::testing::waitFor(store_->removeValue(QStringLiteral("parlo_auth_session")));
        }
    }

    void expiryIsStrict() {
        const Instant now = Instant::now();
        const AuthSession atNow{QStringLiteral("i"), QStringLiteral("t"), now};
        const AuthSession earlier{QStringLiteral("i"), QStringLiteral("t"), now.addMicros(-1)};
        const AuthSession utcNow{QStringLiteral("i"), QStringLiteral("t"), now.toUtc()};
        QVERIFY(!atNow.isExpired(now));
        QVERIFY(earlier.isExpired(now));
        // Zones do not matter, moments do.
        QVERIFY(!utcNow.isExpired(now));
    }

    void persistedForm_data() {
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<bool>("utc");
        QTest::newRow("utc") << "2030-01-02T03:04:05.000Z" << true;
        QTest::newRow("utc micros") << "2030-01-02T03:04:05.000001Z" << true;
        QTest::newRow("local") << "2030-01-02T03:04:05.250" << false;
    }
    void persistedForm() {
        QFETCH(QString, expiresAt);
        QFETCH(bool, utc);
        const AuthSession session{QStringLiteral("s1"), QStringLiteral("t1"),
                                  *Instant::parseIso8601(expiresAt)};
        const QString text = session.encode();
        QCOMPARE(text, QStringLiteral("{\"id\":\"s1\",\"token\":\"t1\",\"expires_at\":\"") +
                           expiresAt + QStringLiteral("\"}"));
        const AuthSession back = AuthSession::decode(text);
        QCOMPARE(back, session);
        QCOMPARE(back.expiresAt.isUtc(), utc);
        QVERIFY(!session.toString().contains(QStringLiteral("t1")));
    }

    void undecodableSessions_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << "token=abc";
        QTest::newRow("array") << "[]";
        QTest::newRow("missing token") << "{\"id\":\"a\",\"expires_at\":\"2030-01-01T00:00:00Z\"}";
        QTest::newRow("number id") << "{\"id\":1,\"token\":\"t\",\"expires_at\":\"2030-01-01\"}";
        QTest::newRow("bad date") << "{\"id\":\"a\",\"token\":\"t\",\"expires_at\":\"soon\"}";
    }
    void undecodableSessions() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(AuthSessionFormatError, AuthSession::decode(text));
    }

    void errorBodies_data() {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("documented")
            << std::optional<QString>(
                   "{\"error\":{\"code\":\"PASSWORD_TOO_SHORT\",\"message\":\"Too short\"}}")
            << "PASSWORD_TOO_SHORT"
            << "Too short";
        QTest::newRow("plain text")
            << std::optional<QString>("Internal Server Error") << "UNKNOWN_ERROR"
            << "Internal Server Error";
        QTest::newRow("empty") << std::optional<QString>("") << "UNKNOWN_ERROR"
                               << "";
        QTest::newRow("code not text")
            << std::optional<QString>("{\"error\":{\"code\":5,\"message\":\"m\"}}")
            << "UNKNOWN_ERROR"
            << "{\"error\":{\"code\":5,\"message\":\"m\"}}";
        QTest::newRow("no error object")
            << std::optional<QString>("{\"code\":\"X\"}") << "UNKNOWN_ERROR"
            << "{\"code\":\"X\"}";
    }
    void errorBodies() {
        QFETCH(std::optional<QString>, raw);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const AuthApiError error = AuthApiError::parse(raw);
        QCOMPARE(error.errorCode, code);
        QCOMPARE(error.message, message);
        QCOMPARE(error.toString(), QStringLiteral("AuthApiError(errorCode: ") + code +
                                       QStringLiteral(", message: ") + message + QLatin1Char(')'));
    }

    void initialRead_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("nothing") << std::optional<QString>() << false;
        QTest::newRow("valid")
            << std::optional<QString>(
                   "{\"id\":\"s\",\"token\":\"t\",\"expires_at\":\"2999-01-01T00:00:00.000Z\"}")
            << true;
        QTest::newRow("expired")
            << std::optional<QString>(
                   "{\"id\":\"s\",\"token\":\"t\",\"expires_at\":\"2001-01-01T00:00:00.000Z\"}")
            << false;
        QTest::newRow("garbage") << std::optional<QString>("}{") << false;
    }
    void initialRead() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, signedIn);
        if (stored) {
            tamber::testing::waitFor(
                store_->setString(QStringLiteral("parlo_auth_session"), *stored));
        }
        TamberAuthApiController controller(QUrl(QStringLiteral("http://127.0.0.1:9/auth")),
                                           *store_);
        QVERIFY(!controller.sessionSubject().value().has_value());  // undetermined at first
        QTRY_VERIFY_WITH_TIMEOUT(controller.sessionSubject().value().has_value(), 20000);
        QCOMPARE(controller.currentSession().has_value(), signedIn);
        // Reading never changes the stored entry.
        QCOMPARE(tamber::testing::waitFor(store_->getString(QStringLiteral("parlo_auth_session"))),
                 stored);
    }

    void setAndRemoveSession() {
        auto controller = makeController(QStringLiteral("http://127.0.0.1:9"));
        QList<AuthSessionState> seen;
        auto subscription = controller->sessionSubject().listen(
            [&seen](const AuthSessionState& state) { seen.append(state); });
        const AuthSession session{
            QStringLiteral("s"), QStringLiteral("t"),
            *Instant::parseIso8601(QStringLiteral("2030-01-02T03:04:05.000Z"))};
        auto saving = controller->setSession(session);
        QCOMPARE(controller->currentSession(), std::optional<AuthSession>(session));
        tamber::testing::waitFor(std::move(saving));
        QCOMPARE(tamber::testing::waitFor(store_->getString(QStringLiteral("parlo_auth_session"))),
                 std::optional<QString>(
                     "{\"id\":\"s\",\"token\":\"t\",\"expires_at\":\"2030-01-02T03:04:05.000Z\"}"));

        auto removing = controller->removeSession();
        // Signed-out is published before the entry is gone.
        QVERIFY(controller->sessionSubject().value().has_value());
        QVERIFY(!controller->currentSession());
        tamber::testing::waitFor(std::move(removing));
        QCOMPARE(tamber::testing::waitFor(store_->getString(QStringLiteral("parlo_auth_session"))),
                 std::nullopt);
        QTRY_COMPARE(seen.size(), 3);
        QVERIFY(seen[1] && seen[1]->value == std::optional<AuthSession>(session));
        QVERIFY(seen[2] && !seen[2]->value);
    }

    void signInFlowsAgainstDevserver() {
        DevServer server;
        QVERIFY(server.listen());
        auto controller = makeController(server.baseUrl());
        const QString email = uniqueEmail();
        auto& api = controller->api();

        const auto shortPassword = tamber::testing::waitFor(
            api.v1UserSignUpEmailPost({QStringLiteral("Bea"), email, QStringLiteral("short")}));
        QCOMPARE(shortPassword.statusCode, 400);
        QCOMPARE(AuthApiError::parse(shortPassword.error).errorCode,
                 QStringLiteral("PASSWORD_TOO_SHORT"));

        const auto signedUp = tamber::testing::waitFor(api.v1UserSignUpEmailPost(
            {QStringLiteral("Bea"), email, QStringLiteral("long enough")}));
        QCOMPARE(signedUp.statusCode, 200);
        QCOMPARE(signedUp.body->user.email, email);
        QVERIFY(signedUp.body->expiresAt.isUtc());
        // The stored record of the password is a salted hash.
        const auto stored = server.service().userByEmail(email);
        QVERIFY(stored && !stored->passwordHash.contains("long enough"));
        QCOMPARE(stored->passwordHash.size(), 32);

        const auto wrong = tamber::testing::waitFor(
            api.v1UserSignInEmailPost({email, QStringLiteral("wrong pass")}));
        QCOMPARE(wrong.statusCode, 401);
        QVERIFY(!wrong.body);
        QCOMPARE(AuthApiError::parse(wrong.error).errorCode,
                 QStringLiteral("INVALID_EMAIL_OR_PASSWORD"));
        const auto unknown = tamber::testing::waitFor(
            api.v1UserSignInEmailPost({uniqueEmail(), QStringLiteral("long enough")}));
        QCOMPARE(AuthApiError::parse(unknown.error).errorCode,
                 QStringLiteral("INVALID_EMAIL_OR_PASSWORD"));

        const auto signedIn = tamber::testing::waitFor(
            api.v1UserSignInEmailPost({email, QStringLiteral("long enough")}));
        QCOMPARE(signedIn.statusCode, 200);
        QVERIFY(signedIn.body->token != signedUp.body->token);

        const auto reset = tamber::testing::waitFor(api.v1UserRequestPasswordResetPost({email}));
        QCOMPARE(reset.body, std::optional<bool>(true));
        QCOMPARE(server.service().passwordResetRequests(), QStringList{email});
    }

    // Backend requests through the authorization interceptor, against the devserver.
    void noSessionSendsNoHeaderAndNoRenewal() {
        DevServer server;
        QVERIFY(server.listen());
        server.service().setRecordRequests(true);
        auto controller = makeController(server.baseUrl());
        auto api = parlo::ParloBackendApi::create(QUrl(server.baseUrl()),
                                                  {controller->createAuthorizationInterceptor()});
        LogCapture log;
        const auto response = tamber::testing::waitFor(api->userV1GetUserSettingsGet());
        QCOMPARE(response.statusCode, 401);
        QVERIFY(response.error);
        QVERIFY(
            LogCapture::lines().contains(QStringLiteral("Session is null or expired, refreshing")));
        QCOMPARE(server.service().requests().size(), 1);
        QVERIFY(!server.service().requests()[0].header("Authorization"));
    }

    void expiredSessionIsRenewedFirst() {
        DevServer server;
        QVERIFY(server.listen());
        auto controller = makeController(server.baseUrl());
        const AuthSession fresh = signUp(*controller);
        // Expired on both sides, recently enough to be renewed.
        const Instant expiredAt = Instant::nowUtc().addMicros(-3600LL * 1000000);
        QVERIFY(server.service().setSessionExpiry(fresh.token, expiredAt));
        const AuthSession expired{fresh.id, fresh.token, expiredAt};
        tamber::testing::waitFor(controller->setSession(expired));
        server.service().setRecordRequests(true);

        auto api = parlo::ParloBackendApi::create(QUrl(server.baseUrl()),
                                                  {controller->createAuthorizationInterceptor()});
        const auto response = tamber::testing::waitFor(api->authV1UserGetUserGet());
        QCOMPARE(response.statusCode, 200);
        const auto& requests = server.service().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, QStringLiteral("/auth/v1/user/refresh-session"));
        QCOMPARE(requests[0].body, QByteArray());
        QCOMPARE(requests[1].header("Authorization").value_or(""),
                 "Bearer " + fresh.token.toUtf8());

        const auto renewed = controller->currentSession();
        QVERIFY(renewed);
        QCOMPARE(renewed->id, fresh.id);
        QCOMPARE(renewed->token, fresh.token);
        QVERIFY(!renewed->isExpired());
        QCOMPARE(renewed->expiresAt, server.service().sessionByToken(fresh.token)->expiresAt);
        const auto stored =
            tamber::testing::waitFor(store_->getString(QStringLiteral("parlo_auth_session")));
        QCOMPARE(AuthSession::decode(*stored), *renewed);
    }

    void rejectedRenewalSendsWithoutHeader() {
        DevServer server;
        QVERIFY(server.listen());
        auto controller = makeController(server.baseUrl());
        const AuthSession unknown{QStringLiteral("s"), QStringLiteral("unknown-token"), kPast};
        tamber::testing::waitFor(controller->setSession(unknown));
        server.service().setRecordRequests(true);
        auto api = parlo::ParloBackendApi::create(QUrl(server.baseUrl()),
                                                  {controller->createAuthorizationInterceptor()});
        const auto response = tamber::testing::waitFor(api->userV1GetUserSettingsGet());
        QCOMPARE(response.statusCode, 401);
        QCOMPARE(server.service().requests().size(), 2);
        QVERIFY(!server.service().requests()[1].header("Authorization"));
        // Not signed out; nothing changed.
        QCOMPARE(controller->currentSession(), std::optional<AuthSession>(unknown));
    }

    void renewalWithoutExpiryFails() {
        HttpServer authPeer([](const HttpRequest&) { return HttpResponse::json(200, "{}"); });
        QVERIFY(authPeer.listen());
        auto controller = makeController(authPeer.baseUrl());
        tamber::testing::waitFor(
            controller->setSession({QStringLiteral("s"), QStringLiteral("t"), kPast}));
        auto api = parlo::ParloBackendApi::create(QUrl(authPeer.baseUrl()),
                                                  {controller->createAuthorizationInterceptor()});
        QVERIFY_THROWS_EXCEPTION(tamber::rest::DecodingError,
                                 tamber::testing::waitFor(api->userV1GetUserSettingsGet()));
    }

    void exemptPathsAndExistingHeader_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("presetHeader");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QByteArray>("expectedHeader");
        QTest::newRow("underscore exempt")
            << "/auth/v1/user/sign_in_email" << QByteArray() << false << QByteArray();
        QTest::newRow("sso exempt")
            << "/x/sign_in_sso/google" << QByteArray() << false << QByteArray();
        QTest::newRow("reset exempt")
            << "/request_password_reset" << QByteArray() << true << QByteArray();
        QTest::newRow("hyphen not exempt") << "/auth/v1/user/sign-in-email" << QByteArray() << false
                                           << QByteArray("Bearer valid-token");
        QTest::newRow("existing header kept")
            << "/user/v1/get_user_settings" << QByteArray("Basic abc") << true
            << QByteArray("Basic abc");
    }
    void exemptPathsAndExistingHeader() {
        QFETCH(QString, path);
        QFETCH(QByteArray, presetHeader);
        QFETCH(bool, expired);
        QFETCH(QByteArray, expectedHeader);
        DevServer server;
        QVERIFY(server.listen());
        auto controller = makeController(server.baseUrl());
        tamber::testing::waitFor(
            controller->setSession({QStringLiteral("s"), QStringLiteral("valid-token"),
                                    expired ? kPast : Instant::nowUtc().addMicros(3600000000LL)}));
        server.service().setRecordRequests(true);
        tamber::rest::RestClient client(QUrl(server.baseUrl()), parlo::backendGeneratedMapping(),
                                        {controller->createAuthorizationInterceptor()});
        auto request = client.buildRequest("GET", path);
        if (!presetHeader.isEmpty()) {
            request.setHeader("Authorization", presetHeader);
        }
        tamber::testing::waitFor(client.send(std::move(request)));
        const auto& requests = server.service().requests();
        QCOMPARE(requests.size(), 1);  // no renewal
        QCOMPARE(requests[0].header("Authorization").value_or(QByteArray()), expectedHeader);
    }

    void logsCarryNoSecrets() {
        DevServer server(QStringLiteral("Geheimer Diktattext"));
        QVERIFY(server.listen());
        LogCapture log;
        auto controller = makeController(server.baseUrl());
        const QString email = uniqueEmail();
        const QString password = QStringLiteral("pa55word-never-logged");
        const auto signedUp = tamber::testing::waitFor(
            controller->api().v1UserSignUpEmailPost({QStringLiteral("Bea"), email, password}));
        const AuthSession session{signedUp.body->sessionId, signedUp.body->token,
                                  signedUp.body->expiresAt};
        tamber::testing::waitFor(controller->setSession(session));
        const Instant expiredAt = Instant::nowUtc().addMicros(-3600LL * 1000000);
        server.service().setSessionExpiry(session.token, expiredAt);
        tamber::testing::waitFor(controller->setSession({session.id, session.token, expiredAt}));
        auto bloc = tamber::testing::waitFor(
            parlo::ParloBackendBloc::create(*controller, QUrl(server.baseUrl())));
        QCOMPARE(tamber::testing::waitFor(bloc->api().authV1UserGetUserGet()).statusCode,
                 200);  // after renewal
        auto gateway = bloc->manualGateway();
        const auto transcript = tamber::testing::waitFor(gateway.createTranscript(
            {QStringLiteral("audio/flac"), QStringLiteral("flac"), "fLaC", false, std::nullopt}));
        QCOMPARE(transcript.generatedText, QStringLiteral("Geheimer Diktattext"));
        qDebug() << controller->currentSession()->toString();

        const QString all = LogCapture::lines().join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("Session is null or expired, refreshing")));
        QVERIFY(!all.contains(session.token));
        QVERIFY(!all.contains(password));
        QVERIFY(!all.contains(session.encode()));
        QVERIFY(!all.contains(QStringLiteral("Geheimer")));
    }
};

QTEST_MAIN(TamberAuthTest)
#include "tamber_auth_test.moc"
