#include "parlo_server/api/parlo_backend_api.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "parlo_server/server_environment.h"
#include "tamber_rest/instant.h"

#include "devserver/dev_server.h"
#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using namespace parlo;
using parlo::devserver::DevServer;
using parlo::devserver::HttpRequest;
using parlo::devserver::HttpResponse;
using parlo::devserver::HttpServer;

namespace {

// A peer that answers every request with one scripted answer and keeps what it received.
struct ScriptedPeer {
    HttpResponse answer;
    QList<HttpRequest> received;
    HttpServer server{[this](const HttpRequest& request) {
        received.append(request);
        return answer;
    }};

    explicit ScriptedPeer(HttpResponse response) : answer(std::move(response)) {
        if (!server.listen()) {
            qFatal("cannot listen on loopback");
        }
    }
    QString url() const { return server.baseUrl(); }
};

HttpResponse jsonAnswer(int status, const QByteArray& body) {
    return HttpResponse::json(status, body);
}

template <typename T>
QString errorText(QCoro::Task<T>&& task) {
    try {
        tamber::testing::waitFor(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

const QByteArray kUserJson =
    "{\"id\":\"u1\",\"email\":\"a@b.de\",\"emailVerified\":true,\"name\":\"Ann\","
    "\"createdAt\":\"2024-05-06T07:08:09.123Z\",\"updatedAt\":\"2024-05-06T07:08:09.123456Z\"}";

}  // namespace

class ParloServerTest : public QObject {
    Q_OBJECT

private:
    QString namespace_;

    // A controller on the real Secret Service, signed in at the devserver.
    struct SignedIn {
        std::unique_ptr<tamber::SecureKeyValueStore> store;
        std::unique_ptr<tamber::TamberAuthApiController> auth;
        QString token;
    };

    SignedIn signIn(DevServer& server) {
        SignedIn result;
        result.store = std::make_unique<tamber::SecureKeyValueStore>(
            QStringLiteral("parlo_test_") + QUuid::createUuid().toString(QUuid::Id128));
        result.auth = std::make_unique<tamber::TamberAuthApiController>(
            QUrl(server.baseUrl() + QStringLiteral("/auth")), *result.store);
        [&] {
            QVERIFY(
                tamber::testing::waitUntil(result.auth->sessionSubject(),
                                           [](const auto& state) { return state.has_value(); }));
        }();
        const QString email = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@x.de");
        const auto response = tamber::testing::waitFor(result.auth->api().v1UserSignUpEmailPost(
            {QStringLiteral("Ann"), email, QStringLiteral("correct horse")}));
        if (!response.body) {
            qFatal("sign-up at the devserver failed");
        }
        result.token = response.body->token;
        tamber::testing::waitFor(result.auth->setSession(
            {response.body->sessionId, response.body->token, response.body->expiresAt}));
        return result;
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("parlo_server_test"));
    }

    // Must run first: the process-wide mapping starts empty.
    void decoderKnowsOnlyModelsOfOperationsThatRan() {
        const tamber::rest::CustomJsonDecoder decoder(backendGeneratedMapping());
        const QJsonObject json = QJsonDocument::fromJson("{\"user\":" + kUserJson + "}").object();
        try {
            decoder.decode<AuthV1UserGetUserGetResponse>(json);
            QFAIL("decoded a model whose operation never ran");
        } catch (const tamber::rest::DecodingError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(
                QStringLiteral("AuthV1UserGetUserGet$Response")));
        }
        ScriptedPeer peer(jsonAnswer(200, "{\"user\":" + kUserJson + "}"));
        auto api = ParloBackendApi::create(QUrl(peer.url()));
        QVERIFY(tamber::testing::waitFor(api->authV1UserGetUserGet()).body.has_value());
        QCOMPARE(decoder.decode<AuthV1UserGetUserGetResponse>(json).user.id, QStringLiteral("u1"));
        // Lists drop nulls and decode each element.
        const auto list = decoder.decode<QList<AuthV1UserGetUserGetResponse>>(
            QJsonDocument::fromJson("[null,{\"user\":" + kUserJson + "},null]").array());
        QCOMPARE(list.size(), 1);
    }

    void requestUrlHasOneSlash_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "http://h:1/api"
                               << "http://h:1/api/main/v1/submit_feedback";
        QTest::newRow("trailing slash") << "http://h:1/api/"
                                        << "http://h:1/api/main/v1/submit_feedback";
        QTest::newRow("no path") << "http://h:1"
                                 << "http://h:1/main/v1/submit_feedback";
    }
    void requestUrlHasOneSlash() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        auto api = ParloBackendApi::create(QUrl(base));
        QCOMPARE(api->client().buildUrl(QStringLiteral("/main/v1/submit_feedback")).toString(),
                 expected);
    }

    void getUserDecoding_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("hasImage");
        QTest::newRow("no image, no role") << kUserJson << true << false;
        QTest::newRow("image null")
            << QByteArray(kUserJson).replace("\"name\"", "\"image\":null,\"name\"") << true
            << false;
        QTest::newRow("image and role")
            << QByteArray(kUserJson).replace("\"name\"", "\"image\":\"i\",\"role\":\"r\",\"name\"")
            << true << true;
        QTest::newRow("emailVerified as text")
            << QByteArray(kUserJson).replace("\"emailVerified\":true", "\"emailVerified\":\"true\"")
            << false << false;
        QTest::newRow("createdAt missing")
            << QByteArray(kUserJson).replace("\"createdAt\"", "\"created\"") << false << false;
        QTest::newRow("createdAt unparsable")
            << QByteArray(kUserJson).replace("2024-05-06T07:08:09.123Z", "yesterday") << false
            << false;
        QTest::newRow("image a number")
            << QByteArray(kUserJson).replace("\"name\"", "\"image\":3,\"name\"") << false << false;
    }
    void getUserDecoding() {
        QFETCH(QByteArray, user);
        QFETCH(bool, decodes);
        QFETCH(bool, hasImage);
        ScriptedPeer peer(jsonAnswer(200, "{\"user\":" + user + "}"));
        auto api = ParloBackendApi::create(QUrl(peer.url()));
        if (!decodes) {
            QVERIFY_THROWS_EXCEPTION(tamber::rest::DecodingError,
                                     tamber::testing::waitFor(api->authV1UserGetUserGet()));
            return;
        }
        const auto response = tamber::testing::waitFor(api->authV1UserGetUserGet());
        QCOMPARE(response.statusCode, 200);
        QVERIFY(response.body);
        QCOMPARE(response.body->user.image.has_value(), hasImage);
        QCOMPARE(response.body->user.role.has_value(), hasImage);
        QCOMPARE(response.body->user.createdAt.toIso8601(),
                 QStringLiteral("2024-05-06T07:08:09.123Z"));
        QCOMPARE(response.body->user.updatedAt.microsSinceEpoch() % 1000, 456);
        QCOMPARE(peer.received.value(0).path, QStringLiteral("/auth/v1/user/get_user"));
        QCOMPARE(peer.received.value(0).method, QByteArray("GET"));
    }

    void answersThatAreNotTheModel_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>");
        QTest::newRow("array") << QByteArray("[{\"use_recordings_for_training\":true}]");
        QTest::newRow("wrong type") << QByteArray("{\"use_recordings_for_training\":1}");
        QTest::newRow("missing key") << QByteArray("{}");
        QTest::newRow("huge garbage") << QByteArray(12 * 1024 * 1024, 'x');
    }
    void answersThatAreNotTheModel() {
        QFETCH(QByteArray, body);
        ScriptedPeer peer(jsonAnswer(200, body));
        auto api = ParloBackendApi::create(QUrl(peer.url()));
        QVERIFY_THROWS_EXCEPTION(tamber::rest::DecodingError,
                                 tamber::testing::waitFor(api->userV1GetUserSettingsGet()));
    }

    void statusesDoNotRaise_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasBody");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("200") << 200 << QByteArray("{\"use_recordings_for_training\":true}") << true
                             << false;
        QTest::newRow("200 empty") << 200 << QByteArray() << false << false;
        QTest::newRow("204") << 204 << QByteArray() << false << false;
        QTest::newRow("401") << 401 << QByteArray("{\"error\":{}}") << false << true;
        QTest::newRow("500 text") << 500 << QByteArray("Internal Server Error") << false << true;
        QTest::newRow("500 empty") << 500 << QByteArray() << false << true;
    }
    void statusesDoNotRaise() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasBody);
        QFETCH(bool, hasError);
        ScriptedPeer peer(jsonAnswer(status, body));
        auto api = ParloBackendApi::create(QUrl(peer.url()));
        const auto response = tamber::testing::waitFor(api->userV1GetUserSettingsGet());
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.body.has_value(), hasBody);
        QCOMPARE(response.error.has_value(), hasError);
        if (hasError) {
            QCOMPARE(*response.error, QString::fromUtf8(body));
        }
        if (hasBody) {
            QCOMPARE(response.body->useRecordingsForTraining, true);
        }
    }

    void transportFailuresRaise() {
        // A port that was free a moment ago: connection refused.
        quint16 freePort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            freePort = probe.serverPort();
        }
        auto refused =
            ParloBackendApi::create(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort)));
        QVERIFY_THROWS_EXCEPTION(tamber::rest::TransportError,
                                 tamber::testing::waitFor(refused->userV1GetUserSettingsGet()));

        HttpResponse cut;
        cut.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"use_rec");
        cut.closeAfter = true;
        ScriptedPeer peer(cut);
        auto api = ParloBackendApi::create(QUrl(peer.url()));
        QVERIFY_THROWS_EXCEPTION(tamber::rest::TransportError,
                                 tamber::testing::waitFor(api->userV1GetUserSettingsGet()));
    }

    void feedbackBodyAndAnswer_data() {
        QTest::addColumn<QByteArray>("rating");
        QTest::addColumn<double>("decoded");
        QTest::newRow("integer") << QByteArray("4") << 4.0;
        QTest::newRow("fraction") << QByteArray("4.5") << 4.5;
    }
    void feedbackBodyAndAnswer() {
        QFETCH(QByteArray, rating);
        QFETCH(double, decoded);
        ScriptedPeer peer(jsonAnswer(
            200,
            "{\"success\":true,\"message\":\"ok\",\"feedback\":{\"id\":\"f\",\"category\":"
            "\"bug\",\"rating\":" +
                rating + ",\"feedback\":\"x\",\"created_at\":\"not a date\"}}"));
        auto api = ParloBackendApi::create(QUrl(peer.url() + QStringLiteral("/")));
        const auto response = tamber::testing::waitFor(api->mainV1SubmitFeedbackPost(
            {QStringLiteral("featureRequest"), 3, QStringLiteral("Mehr \"Tasten\" bitte")}));
        QVERIFY(response.body);
        QCOMPARE(response.body->feedback.rating, decoded);
        QCOMPARE(response.body->feedback.createdAt, QStringLiteral("not a date"));
        const HttpRequest& sent = peer.received.value(0);
        QCOMPARE(sent.target, QByteArray("/main/v1/submit_feedback"));
        QCOMPARE(sent.body, QByteArray("{\"category\":\"featureRequest\",\"rating\":3,"
                                       "\"feedback\":\"Mehr \\\"Tasten\\\" bitte\"}"));
        QCOMPARE(sent.header("content-type").value_or(""), QByteArray("application/json"));
    }

    void interceptorsRunInOrder() {
        struct Tagging : tamber::rest::RequestInterceptor {
            QByteArray tag;
            QList<QByteArray>* order;
            QCoro::Task<tamber::rest::RawResponse> intercept(
                tamber::rest::RequestChain& chain) override {
                order->append(tag);
                tamber::rest::RestRequest request = chain.request();
                const QByteArray trail = request.header("X-Trail").value_or("");
                request.setHeader("X-Trail", trail + tag);
                tamber::rest::RawResponse response = co_await chain.proceed(std::move(request));
                response.body += tag;  // what the rest of the chain returned comes back here
                co_return response;
            }
        };
        QList<QByteArray> order;
        auto first = std::make_shared<Tagging>();
        first->tag = "1";
        first->order = &order;
        auto second = std::make_shared<Tagging>();
        second->tag = "2";
        second->order = &order;
        ScriptedPeer peer(jsonAnswer(200, "\"a\""));
        tamber::rest::RestClient client(QUrl(peer.url()), backendGeneratedMapping(),
                                        {first, second});
        const auto response = tamber::testing::waitFor(client.execute<QString>(
            client.buildRequest("POST", QStringLiteral("x"), tamber::JsonValue(true))));
        QCOMPARE(order, (QList<QByteArray>{"1", "2"}));
        QCOMPARE(peer.received.value(0).header("X-Trail").value_or(""), QByteArray("12"));
        QCOMPARE(*response.body, QStringLiteral("\"a\"21"));
    }

    void environmentFollowsOverride() {
        qputenv("PARLO_BACKEND_URL", "http://127.0.0.1:4567");
        ServerEnvironment environment = ServerEnvironment::current();
        QCOMPARE(environment.backendUrl.toString(), QStringLiteral("http://127.0.0.1:4567"));
        QCOMPARE(environment.authApiUrl.toString(), QStringLiteral("http://127.0.0.1:4567/auth"));
        qunsetenv("PARLO_BACKEND_URL");
        environment = ServerEnvironment::current();
        QCOMPARE(environment.backendUrl.toString(), ServerEnvironment::builtInBackendUrl());
        QCOMPARE(environment.authApiUrl.toString(),
                 ServerEnvironment::builtInBackendUrl() + QStringLiteral("/auth"));
    }

    void backendOperationsAgainstDevserver() {
        DevServer server;
        QVERIFY(server.listen());
        auto session = signIn(server);
        auto bloc = tamber::testing::waitFor(
            ParloBackendBloc::create(*session.auth, QUrl(server.baseUrl())));
        auto& api = bloc->api();
        const auto user = tamber::testing::waitFor(api.authV1UserGetUserGet());
        QCOMPARE(user.statusCode, 200);
        QCOMPARE(user.body->user.name, QStringLiteral("Ann"));
        QCOMPARE(
            tamber::testing::waitFor(api.userV1GetUserSettingsGet()).body->useRecordingsForTraining,
            false);
        const auto update = tamber::testing::waitFor(api.userV1UpdateUserSettingsPost({true}));
        QCOMPARE(update.statusCode, 200);
        QCOMPARE(
            tamber::testing::waitFor(api.userV1GetUserSettingsGet()).body->useRecordingsForTraining,
            true);
        const auto feedback = tamber::testing::waitFor(
            api.mainV1SubmitFeedbackPost({QStringLiteral("bug"), 2, QStringLiteral("Absturz")}));
        QCOMPARE(feedback.body->feedback.rating, 2.0);
        QCOMPARE(server.service().feedback().value(0).feedback, QStringLiteral("Absturz"));
        // The devserver validates what it receives.
        const auto rejected = tamber::testing::waitFor(
            api.mainV1SubmitFeedbackPost({QStringLiteral("praise"), 9, QStringLiteral("?")}));
        QCOMPARE(rejected.statusCode, 400);
        QVERIFY(!rejected.body);
    }

    void transcriptUploadOnTheWire_data() {
        QTest::addColumn<bool>("withLanguage");
        QTest::newRow("with language") << true;
        QTest::newRow("without language") << false;
    }
    void transcriptUploadOnTheWire() {
        QFETCH(bool, withLanguage);
        DevServer server(QStringLiteral("Guten Morgen"));
        QVERIFY(server.listen());
        server.service().setRecordRequests(true);
        auto session = signIn(server);
        auto bloc = tamber::testing::waitFor(
            ParloBackendBloc::create(*session.auth, QUrl(server.baseUrl())));
        const QByteArray audio = QByteArray("fLaC\0\r\n--\xff", 10).repeated(1000);
        MainCreateTranscriptBody body{QStringLiteral("audio/flac"), QStringLiteral("flac"), audio,
                                      true, std::nullopt};
        if (withLanguage) {
            body.language = QStringLiteral("de");
        }
        auto gateway = bloc->manualGateway();
        const auto result = tamber::testing::waitFor(gateway.createTranscript(body));
        QCOMPARE(result.generatedText, QStringLiteral("Guten Morgen"));
        QCOMPARE(result.model, QStringLiteral("devserver-fixed-text"));

        const HttpRequest sent = server.service().requests().last();
        QCOMPARE(sent.path, QStringLiteral("/main/v1/transcribe"));
        QCOMPARE(sent.header("Authorization").value_or(""), "Bearer " + session.token.toUtf8());
        const QJsonArray parts = parseWithPython(sent);
        QStringList names;
        for (const auto& part : parts) {
            names << part.toObject().value(QStringLiteral("name")).toString();
        }
        QStringList expected{QStringLiteral("enable_postprocessing"),
                             QStringLiteral("transcript_requested_at")};
        if (withLanguage) {
            expected << QStringLiteral("language");
        }
        expected << QStringLiteral("file");
        QCOMPARE(names, expected);
        QCOMPARE(parts[0].toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("true"));
        const QString requestedAt = parts[1].toObject().value(QStringLiteral("text")).toString();
        QVERIFY2(requestedAt.endsWith(QLatin1Char('Z')), qPrintable(requestedAt));
        QVERIFY(tamber::rest::Instant::parseIso8601(requestedAt));
        const QJsonObject file = parts.last().toObject();
        QCOMPARE(file.value(QStringLiteral("filename")).toString(),
                 QStringLiteral("recording.flac"));
        QCOMPARE(file.value(QStringLiteral("content_type")).toString(),
                 QStringLiteral("audio/flac"));
        QCOMPARE(QByteArray::fromBase64(file.value(QStringLiteral("bytes")).toString().toLatin1()),
                 audio);
    }

    void trainingSubmissionOnTheWire_data() {
        QTest::addColumn<bool>("utc");
        QTest::addColumn<bool>("edited");
        QTest::newRow("utc, edited") << true << true;
        QTest::newRow("local, not edited") << false << false;
    }
    void trainingSubmissionOnTheWire() {
        QFETCH(bool, utc);
        QFETCH(bool, edited);
        DevServer server;
        QVERIFY(server.listen());
        server.service().setRecordRequests(true);
        auto session = signIn(server);
        auto bloc = tamber::testing::waitFor(
            ParloBackendBloc::create(*session.auth, QUrl(server.baseUrl())));
        const auto at = tamber::rest::Instant::fromMicrosSinceEpoch(1714979289123456, utc);
        MainSubmitForTrainingBody body{QStringLiteral("m-1"),
                                       QStringLiteral("Hallo Welt"),
                                       std::nullopt,
                                       at,
                                       QByteArray("audio-bytes"),
                                       QStringLiteral("flac"),
                                       QStringLiteral("audio/flac")};
        if (edited) {
            body.userEditedText = QStringLiteral("Hallo, Welt! \u00e4\u00f6\u00fc");
        }
        auto gateway = bloc->manualGateway();
        const auto result = tamber::testing::waitFor(gateway.submitForTraining(body));
        QCOMPARE(result.trainingId, server.service().submissions().value(0).trainingId);
        QVERIFY(!result.trainingId.isEmpty());

        const QJsonArray parts = parseWithPython(server.service().requests().last());
        QStringList names;
        for (const auto& part : parts) {
            names << part.toObject().value(QStringLiteral("name")).toString();
        }
        QStringList expected{QStringLiteral("model"), QStringLiteral("generated_text")};
        if (edited) {
            expected << QStringLiteral("user_edited_text");
        }
        expected << QStringLiteral("transcript_requested_at") << QStringLiteral("file");
        QCOMPARE(names, expected);
        if (edited) {
            QCOMPARE(parts[2].toObject().value(QStringLiteral("text")).toString(),
                     *body.userEditedText);
        }
        const QString requestedAt = parts[names.indexOf(QStringLiteral("transcript_requested_at"))]
                                        .toObject()
                                        .value(QStringLiteral("text"))
                                        .toString();
        QCOMPARE(requestedAt, at.toIso8601());
        QCOMPARE(requestedAt.endsWith(QLatin1Char('Z')), utc);
        QVERIFY(requestedAt.contains(QStringLiteral(".123456")));
    }

    void uploadFailures_data() {
        QTest::addColumn<bool>("transcript");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("transcript 201") << true << 201 << QByteArray("Created")
                                        << QByteArray("{\"generated_text\":\"x\",\"model\":\"m\"}")
                                        << "Failed to create transcript: Created";
        QTest::newRow("transcript 401") << true << 401 << QByteArray("Unauthorized") << QByteArray()
                                        << "Failed to create transcript: Unauthorized";
        QTest::newRow("transcript without model")
            << true << 200 << QByteArray("OK") << QByteArray("{\"generated_text\":\"x\"}")
            << "The answer lacks \"model\" as text";
        QTest::newRow("transcript not JSON")
            << true << 200 << QByteArray("OK") << QByteArray("<html>")
            << "The answer is not valid JSON";
        QTest::newRow("training 500")
            << false << 500 << QByteArray("Internal Server Error") << QByteArray()
            << "Failed to submit recording for training: 500, Internal Server Error";
        QTest::newRow("training id a number")
            << false << 200 << QByteArray("OK") << QByteArray("{\"training_id\":7}")
            << "The answer lacks \"training_id\" as text";
    }
    void uploadFailures() {
        QFETCH(bool, transcript);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        DevServer authServer;
        QVERIFY(authServer.listen());
        auto session = signIn(authServer);
        HttpResponse answer = jsonAnswer(status, body);
        answer.reason = reason;
        ScriptedPeer peer(answer);
        auto bloc =
            tamber::testing::waitFor(ParloBackendBloc::create(*session.auth, QUrl(peer.url())));
        auto gateway = bloc->manualGateway();
        if (transcript) {
            QCOMPARE(errorText(gateway.createTranscript({QStringLiteral("audio/flac"),
                                                         QStringLiteral("flac"), "x", false,
                                                         std::nullopt})),
                     expected);
        } else {
            QCOMPARE(errorText(gateway.submitForTraining(
                         {QStringLiteral("m"), QStringLiteral("t"), std::nullopt,
                          tamber::rest::Instant::nowUtc(), "x", QStringLiteral("flac"),
                          QStringLiteral("audio/flac")})),
                     expected);
        }
        QCOMPARE(peer.received.size(), 1);
    }

    void invalidMediaTypeFailsBeforeSending() {
        DevServer server;
        QVERIFY(server.listen());
        server.service().setRecordRequests(true);
        auto session = signIn(server);
        server.service().clearRequests();
        auto bloc = tamber::testing::waitFor(
            ParloBackendBloc::create(*session.auth, QUrl(server.baseUrl())));
        auto gateway = bloc->manualGateway();
        QCOMPARE(errorText(gateway.createTranscript(
                     {QStringLiteral("audio flac"), QStringLiteral("flac"), "x", false, {}})),
                 QStringLiteral("Invalid media type: audio flac"));
        QCOMPARE(server.service().requests().size(), 0);
    }

    // A long-running app outlives its session: the upload renews it instead of failing.
    void uploadsRenewAnExpiredSession() {
        DevServer server;
        QVERIFY(server.listen());
        auto session = signIn(server);
        const auto past = tamber::rest::Instant::nowUtc().addMicros(-60LL * 1000000);
        QVERIFY(server.service().setSessionExpiry(session.token, past));
        const auto current = *session.auth->currentSession();
        tamber::testing::waitFor(session.auth->setSession({current.id, current.token, past}));
        auto bloc = tamber::testing::waitFor(
            ParloBackendBloc::create(*session.auth, QUrl(server.baseUrl())));
        const auto result = tamber::testing::waitFor(bloc->manualGateway().createTranscript(
            {QStringLiteral("audio/flac"), QStringLiteral("flac"), "x", false, {}}));
        QVERIFY(!result.generatedText.isEmpty());
        QVERIFY(!session.auth->currentSession()->isExpired());
    }

    void uploadWithoutSessionFailsBeforeSending() {
        DevServer server;
        QVERIFY(server.listen());
        server.service().setRecordRequests(true);
        tamber::SecureKeyValueStore store(QStringLiteral("parlo_test_") +
                                          QUuid::createUuid().toString(QUuid::Id128));
        tamber::TamberAuthApiController auth(QUrl(server.baseUrl() + QStringLiteral("/auth")),
                                             store);
        QVERIFY(tamber::testing::waitUntil(
            auth.sessionSubject(), [](const auto& state) { return state.has_value(); },
            std::chrono::seconds(20)));
        auto bloc =
            tamber::testing::waitFor(ParloBackendBloc::create(auth, QUrl(server.baseUrl())));
        auto gateway = bloc->manualGateway();
        QCOMPARE(errorText(gateway.createTranscript(
                     {QStringLiteral("audio/flac"), QStringLiteral("flac"), "x", false, {}})),
                 QStringLiteral("Not signed in"));
        QCOMPARE(server.service().requests().size(), 0);
    }

private:
    // An independent judge of our multipart bodies: Python's standard email parser.
    QJsonArray parseWithPython(const HttpRequest& request) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            qFatal("python3 is required to check multipart bodies but was not found");
        }
        static const char* script =
            "import sys, json, base64, email, email.policy\n"
            "ctype = sys.argv[1]\n"
            "raw = sys.stdin.buffer.read()\n"
            "msg = email.message_from_bytes(b'Content-Type: ' + ctype.encode() + b'\\r\\n\\r\\n' "
            "+ raw, policy=email.policy.HTTP)\n"
            "assert msg.is_multipart() and not msg.defects, msg.defects\n"
            "out = []\n"
            "for part in msg.iter_parts():\n"
            "    assert not part.defects, part.defects\n"
            "    disp = part.get('content-disposition')\n"
            "    assert disp.content_disposition == 'form-data'\n"
            "    entry = {'name': disp.params['name']}\n"
            "    payload = part.get_payload(decode=True)\n"
            "    if 'filename' in disp.params:\n"
            "        entry['filename'] = disp.params['filename']\n"
            "        entry['content_type'] = part.get_content_type()\n"
            "        entry['bytes'] = base64.b64encode(payload).decode()\n"
            "    else:\n"
            "        entry['text'] = payload.decode('utf-8')\n"
            "    out.append(entry)\n"
            "print(json.dumps(out))\n";
        QProcess process;
        process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script),
                               QString::fromLatin1(request.header("Content-Type").value_or(""))});
        process.write(request.body);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning() << process.readAllStandardError();
            return {};
        }
        return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    }
};

QTEST_MAIN(ParloServerTest)
#include "parlo_server_test.moc"
