/*
 * Tests the auth login stack inside one Qt process. It covers error texts and error parsing, the
 * login controller against a scripted loopback HTTP peer, the email sign-in and sign-up form
 * blocs, browser-style single sign-on through a local redirect receiver, and the same flows
 * against the in-process development service. Most cases build an AuthFixture, which starts the
 * peer, opens a keychain store under a fresh random namespace and creates a TamberAuthBloc pointed
 * at the peer's /auth path. A case calls settle() before it inspects published session values. A
 * process-wide message handler installed in main keeps every log line, so cases can assert that
 * passwords and tokens never reach the log.
 */
#include "devserver/dev_server.h"
#include "tamber_auth/forms/sign_in_email_bloc.h"
#include "tamber_auth/forms/sign_up_email_bloc.h"
#include "tamber_auth/login/login_result.h"
#include "tamber_auth/login/oauth2_redirect_server.h"
#include "tamber_auth/login/tamber_auth_bloc.h"
#include "tamber_auth/login/tests/loopback_http_peer.h"

#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

using namespace tamber;
using tamber::testing::LoopbackHttpPeer;
using Reply = LoopbackHttpPeer::Reply;

// Registers LoginError with the meta-type system so QTest data columns and QFETCH can carry it by
// value.
Q_DECLARE_METATYPE(tamber::LoginError)

namespace {

// Store key under which the tests find the encoded session; the fixture reads it after sign-in and
// deletes it in its destructor.
const QString kSessionKey = QStringLiteral("parlo_auth_session");

// Builds a successful sign-in body with the id and token in place of %1 and %2. The expiry is
// fixed to the same instant that signedIn() parses, so the session published from this answer
// compares equal to signedIn(id, token). Both arguments are inserted without JSON escaping, so
// they must not contain quotes or backslashes.
QByteArray sessionAnswer(const QString& sessionId, const QString& token) {
    return QStringLiteral(
               "{\"session_id\":\"%1\",\"token\":\"%2\","
               "\"expires_at\":\"2030-01-02T03:04:05.000Z\",\"user\":{\"id\":\"u1\","
               "\"email\":\"ada@example.org\",\"emailVerified\":true,\"name\":\"Ada\","
               "\"createdAt\":\"2024-01-01T00:00:00.000Z\","
               "\"updatedAt\":\"2024-01-01T00:00:00.000Z\"}}")
        .arg(sessionId, token)
        .toUtf8();
}

// Rejection body in the service's error shape. parseLoginError maps the code field, and for an
// unrecognised code the message field becomes the text after "Unbekannter Fehler:". Arguments are
// inserted unescaped, as in sessionAnswer.
QByteArray authError(const QString& code, const QString& message) {
    return QStringLiteral("{\"error\":{\"code\":\"%1\",\"message\":\"%2\"}}")
        .arg(code, message)
        .toUtf8();
}

// Every debug line of the process, to check that no secret reaches the log.
QStringList& logLines() {
    // A function-local static, so the list exists before main installs the handler and lives until
    // the process ends. It is never cleared, so verifyNotLogged checks the whole run so far.
    static QStringList lines;
    return lines;
}
// The handler that was active before captureLog; main stores it so that captured messages still
// reach the normal output.
QtMessageHandler previousHandler = nullptr;
// Installed by main as the Qt message handler. It records every message of any type, then forwards
// the message to the previous handler if one existed.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    logLines().append(message);
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// Fails the running test if any line logged so far contains the secret. The failure text leaves
// out the offending line, so the secret is not echoed into the test output. QVERIFY2 only returns
// from this helper, so the calling test keeps running, but QTest still records the failure.
void verifyNotLogged(const QString& secret) {
    for (const QString& line : logLines()) {
        QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("secret in log line")));
    }
}

// An auth service on the loopback interface and a TamberAuthBloc talking to it, with the
// session kept in the real Secret Service under a namespace of its own.
struct AuthFixture {
    // Scripted HTTP server: each case installs a handler for the replies and afterwards reads the
    // recorded requests.
    LoopbackHttpPeer peer;
    // Held by pointer so it is created after peer.start(). The random namespace keeps sessions of
    // different cases and runs apart.
    std::unique_ptr<SecureKeyValueStore> store;
    // Created from the store by reference; it is declared after store, so it is destroyed first
    // and never outlives the store.
    std::unique_ptr<TamberAuthBloc> bloc;
    // Every session-subject value emitted after settle(), in order; empty until settle() attaches
    // the listener.
    QList<AuthSessionState> published;
    // Keeps the listener attached. Its lambda captures this and appends to published. Members are
    // destroyed in reverse order, so the subscription goes first.
    Subscription subscription;

    // The peer must be started before authUrl() reads its base URL, which carries the port it
    // listens on.
    AuthFixture() {
        peer.start();
        store = std::make_unique<SecureKeyValueStore>(QStringLiteral("parlo_login_test_") +
                                                      QUuid::createUuid().toString(QUuid::Id128));
        bloc = TamberAuthBloc::create(authUrl(), *store);
    }
    // Deletes any session a case stored so the keychain keeps no leftover entries. The destructor
    // body runs before the members are destroyed, so store is still alive. Errors are swallowed
    // because a throwing destructor would terminate the process.
    ~AuthFixture() {
        try {
            tamber::testing::waitFor(store->removeValue(kSessionKey));
        } catch (...) {
        }
    }

    QUrl authUrl() const {
        QUrl url = peer.baseUrl();
        url.setPath(QStringLiteral("/auth"));
        return url;
    }
    // Shortcuts to the two controllers the cases use: the login operations, and the subject that
    // publishes the session state.
    TamberAuthLoginController& login() { return bloc->loginController(); }
    DataSubject<AuthSessionState>& subject() { return bloc->apiController().sessionSubject(); }

    // Waits for the initial read, then records every later value of the session subject.
    bool settle() {
        // The subject has no value until the bloc has read the stored session. This waits up to 10
        // seconds for any value, normally the signed-out state, and otherwise reports failure to
        // the caller.
        if (!tamber::testing::waitUntil(
                subject(), [](const auto& state) { return state.has_value(); },
                std::chrono::seconds(10))) {
            return false;
        }
        // Lets queued events run, so an emission left over from the initial read is not caught by
        // the listener below.
        QTest::qWait(0);
        // From here on every value the subject emits is appended to published.
        subscription =
            subject().listen([this](const AuthSessionState& state) { published.append(state); });
        // Flushes anything listen() delivers right away or through the event loop. The clear()
        // below then leaves published holding only changes caused by the case itself.
        QTest::qWait(0);
        published.clear();
        return true;
    }
    // Synchronous read of the stored session string; nullopt when the entry is absent.
    std::optional<QString> stored() {
        return tamber::testing::waitFor(store->getString(kSessionKey));
    }
};

// Subject value for a signed-in session. The expiry matches sessionAnswer, so the value equals
// what the bloc publishes after that answer. The parse result is dereferenced unchecked because
// the literal is constant.
AuthSessionState signedIn(const QString& id, const QString& token) {
    return SelectedValue<std::optional<AuthSession>>{AuthSession{
        id, token,
        *tamber::rest::Instant::parseIso8601(QStringLiteral("2030-01-02T03:04:05.000Z"))}};
}
// Value once the initial read has finished and no session exists: a selected value holding
// nullopt. It is distinct from the unset state that has_value() reports as false.
const AuthSessionState kSignedOut = SelectedValue<std::optional<AuthSession>>{std::nullopt};

}  // namespace

// Table-driven checks of the German texts from loginErrorToString and of parseLoginError on raw
// response bodies.
class LoginErrorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data() {
        QTest::addColumn<LoginError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalid") << LoginError{InvalidCredentialsLoginError{}}
                                 << QStringLiteral("Deine E-Mail oder dein Passwort ist ungültig.");
        QTest::newRow("too short")
            << LoginError{PasswordTooShortLoginError{}}
            << QStringLiteral("Dein Passwort ist zu kurz. Es muss mindestens 8 Zeichen lang sein.");
        QTest::newRow("empty") << LoginError{EmptyEmailOrPasswordLoginError{}}
                               << QStringLiteral("-Mail und Passwort dürfen nicht leer sein.");
        // Unknown errors format as "Unbekannter Fehler: <message> (Code: <code>)", so code X with
        // message Y gives "... Y (Code: X)".
        QTest::newRow("unknown") << LoginError{UnknownLoginError{QStringLiteral("X"),
                                                                 QStringLiteral("Y")}}
                                 << QStringLiteral("Unbekannter Fehler: Y (Code: X)");
    }
    void texts() {
        QFETCH(LoginError, error);
        QFETCH(QString, text);
        QCOMPARE(loginErrorToString(error), text);
    }

    void mapping_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<LoginError>("error");
        QTest::newRow("invalid") << QString::fromUtf8(authError("INVALID_EMAIL_OR_PASSWORD", "no"))
                                 << LoginError{InvalidCredentialsLoginError{}};
        QTest::newRow("too short") << QString::fromUtf8(authError("PASSWORD_TOO_SHORT", "short"))
                                   << LoginError{PasswordTooShortLoginError{}};
        // Codes match case-sensitively. A lowercase code becomes UnknownLoginError carrying the
        // raw code and message.
        QTest::newRow("case matters")
            << QString::fromUtf8(authError("invalid_email_or_password", "m"))
            << LoginError{UnknownLoginError{QStringLiteral("invalid_email_or_password"),
                                            QStringLiteral("m")}};
        // A body that is not a JSON error yields code UNKNOWN_ERROR, with the whole raw text as
        // the message.
        QTest::newRow("plain text")
            << QStringLiteral("Internal Server Error")
            << LoginError{UnknownLoginError{QStringLiteral("UNKNOWN_ERROR"),
                                            QStringLiteral("Internal Server Error")}};
    }
    void mapping() {
        QFETCH(QString, raw);
        QFETCH(LoginError, error);
        QVERIFY(parseLoginError(raw) == error);
    }
};

// Drives TamberAuthLoginController directly against the loopback peer and checks the requests it
// sends, its results, the published session states and the keychain entry.
class LoginControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before this class's cases. If the keychain cannot write and delete a probe entry,
    // it fails early with a clear reason instead of letting each fixture fail obscurely.
    void initTestCase() {
        SecureKeyValueStore probe(QStringLiteral("parlo_login_test_probe"));
        try {
            tamber::testing::waitFor(probe.setString(QStringLiteral("probe"), QStringLiteral("1")));
            tamber::testing::waitFor(probe.removeValue(QStringLiteral("probe")));
        } catch (const std::exception& error) {
            QFAIL(qPrintable(QStringLiteral("the Secret Service (gnome-keyring on the session bus) "
                                            "is needed: ") +
                             QString::fromUtf8(error.what())));
        }
    }

    // A successful sign-in returns success, sends one unauthenticated POST, publishes the session
    // and stores it without logging the token.
    void signInSucceedsAndStoresTheSession() {
        AuthFixture f;
        QVERIFY(f.settle());
        f.peer.setHandler([](const LoopbackHttpPeer::Request&) {
            return Reply{200, "application/json", sessionAnswer("s-1", "tok-secret-1"), {}};
        });
        const LoginResult result = tamber::testing::waitFor(
            f.login().signInWithEmail(QStringLiteral(" ada@example.org "), QStringLiteral("pw")));
        QVERIFY(std::holds_alternative<SuccessfulLoginResult>(result));
        QCOMPARE(f.peer.requests().size(), 1);
        const auto request = f.peer.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path(), QByteArray("/auth/v1/user/sign-in-email"));
        QCOMPARE(request.body, QByteArray("{\"email\":\" ada@example.org \",\"password\":\"pw\"}"));
        // Sign-in goes out without any authorization header.
        QVERIFY(!request.headers.contains("authorization"));
        // Publication is asynchronous, hence QTRY. Sign-in first emits an unset state (has_value
        // false), then the new session.
        QTRY_COMPARE(f.published.size(), 2);
        QVERIFY(!f.published[0].has_value());
        QVERIFY(f.published[1] == signedIn("s-1", "tok-secret-1"));
        const auto stored = f.stored();
        QVERIFY(stored);
        // The stored entry decodes back to the same token, so a restart could restore the session.
        QCOMPARE(AuthSession::decode(*stored).token, QStringLiteral("tok-secret-1"));
        verifyNotLogged(QStringLiteral("tok-secret-1"));
    }

    // Each row gives the status, content type and body of a rejection, plus the text the resulting
    // FailedLoginResult must render.
    void rejectionsAreMapped_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalid") << 401 << QByteArray("application/json")
                                 << authError("INVALID_EMAIL_OR_PASSWORD", "Invalid")
                                 << QStringLiteral("Deine E-Mail oder dein Passwort ist ungültig.");
        QTest::newRow("other code")
            << 422 << QByteArray("application/json") << authError("USER_BANNED", "Banned for now")
            << QStringLiteral("Unbekannter Fehler: Banned for now (Code: USER_BANNED)");
        QTest::newRow("500 plain text")
            << 500 << QByteArray("text/plain") << QByteArray("Internal Server Error")
            << QStringLiteral("Unbekannter Fehler: Internal Server Error (Code: UNKNOWN_ERROR)");
        // An empty body gives an empty message, which is why two spaces stand before "(Code:".
        QTest::newRow("empty body") << 503 << QByteArray() << QByteArray()
                                    << QStringLiteral("Unbekannter Fehler:  (Code: UNKNOWN_ERROR)");
    }
    void rejectionsAreMapped() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        AuthFixture f;
        QVERIFY(f.settle());
        // Captures the fetched row by reference; the handler is only invoked while this test
        // function is running.
        f.peer.setHandler([&](const LoopbackHttpPeer::Request&) {
            return Reply{status, contentType, body, {}};
        });
        // signUp 0 runs sign-in and 1 runs sign-up, so both operations are checked against the
        // same reply.
        for (int signUp = 0; signUp < 2; ++signUp) {
            const LoginResult result =
                signUp ? tamber::testing::waitFor(f.login().signUpWithEmail(
                             QStringLiteral("a@b.c"), QStringLiteral("A"), QStringLiteral("pw")))
                       : tamber::testing::waitFor(f.login().signInWithEmail(QStringLiteral("a@b.c"),
                                                                            QStringLiteral("pw")));
            const auto* failed = std::get_if<FailedLoginResult>(&result);
            QVERIFY(failed);
            QCOMPARE(loginErrorToString(failed->error), text);
        }
        // A short wait so that a late publication would show up. Rejections must publish nothing
        // and leave the state signed-out.
        QTest::qWait(10);
        QVERIFY(f.published.isEmpty());
        QVERIFY(f.bloc->apiController().sessionSubject().value() == kSignedOut);
    }

    // The handler plays a server-side minimum of 8 characters: "123456" (6 characters) gets 400
    // PASSWORD_TOO_SHORT and "12345678" (8) gets a session. Exactly one request after the first
    // attempt shows the client leaves the length check to the service.
    void signUpSendsFieldsUnchangedAndSignsIn() {
        AuthFixture f;
        QVERIFY(f.settle());
        f.peer.setHandler([](const LoopbackHttpPeer::Request& request) {
            if (QJsonDocument::fromJson(request.body)
                    .object()
                    .value(QStringLiteral("password"))
                    .toString()
                    .size() < 8) {
                return Reply{
                    400, "application/json", authError("PASSWORD_TOO_SHORT", "Too short"), {}};
            }
            return Reply{200, "application/json", sessionAnswer("s-2", "tok-2"), {}};
        });
        LoginResult result = tamber::testing::waitFor(f.login().signUpWithEmail(
            QStringLiteral("a@b.c"), QStringLiteral("Ada L"), QStringLiteral("123456")));
        QCOMPARE(f.peer.requests().size(), 1);
        QCOMPARE(f.peer.requests()[0].path(), QByteArray("/auth/v1/user/sign-up-email"));
        // Sign-up sends name, email and password in this order, with the values unchanged.
        QCOMPARE(f.peer.requests()[0].body,
                 QByteArray("{\"name\":\"Ada L\",\"email\":\"a@b.c\",\"password\":\"123456\"}"));
        QVERIFY(result == LoginResult{FailedLoginResult{PasswordTooShortLoginError{}}});
        result = tamber::testing::waitFor(f.login().signUpWithEmail(
            QStringLiteral("a@b.c"), QStringLiteral("Ada L"), QStringLiteral("12345678")));
        QVERIFY(std::holds_alternative<SuccessfulLoginResult>(result));
        QTRY_COMPARE(f.published.size(), 2);
        QVERIFY(f.published[1] == signedIn("s-2", "tok-2"));
    }

    // Success statuses whose body cannot become a session: an empty body, a body without a token,
    // and non-JSON. They raise an exception instead of a FailedLoginResult.
    void unusableAnswersFail_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("2xx without body") << 200 << QByteArray();
        QTest::newRow("missing token")
            << 200 << QByteArray("{\"session_id\":\"s\",\"expires_at\":\"2030-01-01T00:00:00Z\"}");
        QTest::newRow("not json") << 201 << QByteArray("<html>");
    }
    void unusableAnswersFail() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        AuthFixture f;
        QVERIFY(f.settle());
        f.peer.setHandler([&](const LoopbackHttpPeer::Request&) {
            return Reply{status, "application/json", body, {}};
        });
        // waitFor rethrows the exception the returned future finished with.
        QVERIFY_THROWS_EXCEPTION(std::exception, tamber::testing::waitFor(f.login().signInWithEmail(
                                                     QStringLiteral("a"), QStringLiteral("b"))));
        QTest::qWait(10);
        QVERIFY(f.published.isEmpty());
    }

    // A refused connection raises TransportError from both sign-in and password reset.
    void refusedConnectionFails() {
        AuthFixture f;
        QVERIFY(f.settle());
        // Starting and then closing a peer yields a loopback port on which nothing listens.
        LoopbackHttpPeer closed;
        closed.start();
        QUrl url = closed.baseUrl();
        closed.close();  // nothing listens there any more
        // A second bloc sharing the fixture's store but pointed at the dead port.
        auto bloc = TamberAuthBloc::create(url, *f.store);
        QVERIFY_THROWS_EXCEPTION(tamber::rest::TransportError,
                                 tamber::testing::waitFor(bloc->loginController().signInWithEmail(
                                     QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY_THROWS_EXCEPTION(
            tamber::rest::TransportError,
            tamber::testing::waitFor(
                bloc->loginController().requestPasswordReset(QStringLiteral("a"))));
    }

    // Password-reset answers: a JSON boolean is returned as is, a rejection yields nullopt, and
    // any other success body throws.
    void passwordReset_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");  // -1: nothing, 0/1: the boolean, 2: fails
        QTest::newRow("true") << 200 << QByteArray("true") << 1;
        QTest::newRow("false") << 200 << QByteArray("false") << 0;
        QTest::newRow("rejected") << 400 << authError("INVALID_EMAIL", "bad") << -1;
        QTest::newRow("server error") << 500 << QByteArray("oops") << -1;
        QTest::newRow("not a boolean") << 200 << QByteArray("{\"ok\":true}") << 2;
    }
    void passwordReset() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        // settle() is skipped because this case never inspects published.
        AuthFixture f;
        f.peer.setHandler([&](const LoopbackHttpPeer::Request&) {
            return Reply{status, "application/json", body, {}};
        });
        if (expected == 2) {
            QVERIFY_THROWS_EXCEPTION(
                std::exception,
                tamber::testing::waitFor(f.login().requestPasswordReset(QStringLiteral("a@b.c"))));
        } else {
            const std::optional<bool> answer =
                tamber::testing::waitFor(f.login().requestPasswordReset(QStringLiteral("a@b.c")));
            QCOMPARE(answer.has_value(), expected >= 0);
            if (answer) {
                QCOMPARE(*answer, expected == 1);
            }
        }
        // Every row, including the throwing one, sends exactly one POST carrying only the email.
        QCOMPARE(f.peer.requests().size(), 1);
        QCOMPARE(f.peer.requests()[0].path(), QByteArray("/auth/v1/user/request-password-reset"));
        QCOMPARE(f.peer.requests()[0].body, QByteArray("{\"email\":\"a@b.c\"}"));
    }

    // Sign-out sets the signed-out state synchronously, before the stored entry is deleted, and
    // sends nothing to the service.
    void signOutPublishesBeforeDeleting() {
        AuthFixture f;
        QVERIFY(f.settle());
        // Signs in locally through internalHandleSignIn, without HTTP, using the session inside
        // signedIn()'s selected value.
        tamber::testing::waitFor(f.login().internalHandleSignIn(*signedIn("s", "t")->value));
        QVERIFY(f.stored());
        QTRY_COMPARE(f.published.size(), 2);
        // The future is kept unresolved so the state can be checked while the deletion is still
        // pending.
        auto signOut = f.login().signOut();
        // Signed-out is already the value while the stored entry is still being deleted.
        QVERIFY(f.subject().value() == kSignedOut);
        QVERIFY(!signOut.isReady());
        tamber::testing::waitFor(std::move(signOut));
        QVERIFY(!f.stored());
        // The third publication is signed-out; the first two came from the local sign-in.
        QTRY_COMPARE(f.published.size(), 3);
        QVERIFY(f.published[2] == kSignedOut);
        QVERIFY(f.peer.requests().isEmpty());
    }

    // The SSO address is the auth URL plus the sign-in path, with the callback percent-encoded as
    // the callbackURL query value.
    void ssoAddressEncodesTheCallback() {
        AuthFixture f;
        const QString address = f.login().createOauth2SignInUrl(
            QStringLiteral("http://127.0.0.1:4711/callback?state=a-b_c"));
        QCOMPARE(address,
                 QStringLiteral("http://127.0.0.1:%1/auth/v1/oauth2/sign-in/korvel?callbackURL="
                                "http%3A%2F%2F127.0.0.1%3A4711%2Fcallback%3Fstate%3Da-b_c")
                     .arg(f.peer.port()));
        // Percent-encoding leaves !*'()~ literal and turns the space into %20 and ä into its UTF-8
        // bytes %C3%A4.
        QVERIFY(f.login()
                    .createOauth2SignInUrl(QStringLiteral("!*'()~ ä"))
                    .endsWith(QStringLiteral("=!*'()~%20%C3%A4")));
    }
};

// Checks SignInEmailBloc and SignUpEmailBloc: the empty-field checks that stop a request, the
// loading and error subjects, repeated presses and how transport failures are shown.
class SignInFormsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // New forms start with the password hidden, not loading and without an error, even before the
    // session read has finished.
    void freshFormsAreEmpty() {
        AuthFixture f;
        SignInEmailBloc signIn(f.login());
        SignUpEmailBloc signUp(f.login());
        QVERIFY(signIn.passwordHidden().value());
        QVERIFY(!signIn.loading().value());
        QVERIFY(!signIn.error().value());
        QVERIFY(signUp.passwordHidden().value());
        QVERIFY(!signUp.loading().value());
        QVERIFY(!signUp.error().value());
    }

    // signInSends and signUpSends tell whether each form is expected to reach the peer for the
    // row's field values.
    void emptyFieldsSendNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signInSends");
        QTest::addColumn<bool>("signUpSends");
        QTest::newRow("all empty") << QString() << QString() << QString() << false << false;
        QTest::newRow("no password")
            << QStringLiteral("A") << QStringLiteral("a@b.c") << QString() << false << false;
        QTest::newRow("no email") << QStringLiteral("A") << QString() << QStringLiteral("pw")
                                  << false << false;
        // Sign-in ignores the name, while sign-up needs it, so only sign-in sends.
        QTest::newRow("no name") << QString() << QStringLiteral("a@b.c") << QStringLiteral("pw")
                                 << true << false;
        // A whitespace-only email and name count as filled: both forms send, and the sign-in body
        // carries the three spaces unchanged.
        QTest::newRow("blank email")
            << QStringLiteral(" ") << QStringLiteral("   ") << QStringLiteral("pw") << true << true;
    }
    void emptyFieldsSendNothing() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, signInSends);
        QFETCH(bool, signUpSends);
        AuthFixture f;
        // Every request is rejected, so a form that sends ends with InvalidCredentialsLoginError,
        // unlike the local empty-fields error.
        f.peer.setHandler([](const LoopbackHttpPeer::Request&) {
            return Reply{401, "application/json", authError("INVALID_EMAIL_OR_PASSWORD", "no"), {}};
        });
        SignInEmailBloc signIn(f.login());
        signIn.email().setText(email);
        signIn.password().setText(password);
        tamber::testing::waitFor(signIn.signIn());
        // Counted per path, because both forms share one peer and its request list.
        QCOMPARE(f.peer.requestsTo("/auth/v1/user/sign-in-email").size(), signInSends ? 1 : 0);
        QVERIFY(signIn.error().value() == (signInSends
                                               ? LoginError{InvalidCredentialsLoginError{}}
                                               : LoginError{EmptyEmailOrPasswordLoginError{}}));
        if (signInSends) {
            QCOMPARE(f.peer.requests()[0].body,
                     (QStringLiteral("{\"email\":\"%1\",\"password\":\"%2\"}")
                          .arg(email, password)
                          .toUtf8()));
        }
        // Loading returns to false whether the form sent a request or stopped early.
        QVERIFY(!signIn.loading().value());

        SignUpEmailBloc signUp(f.login());
        signUp.name().setText(name);
        signUp.email().setText(email);
        signUp.password().setText(password);
        tamber::testing::waitFor(signUp.signUp());
        QCOMPARE(f.peer.requestsTo("/auth/v1/user/sign-up-email").size(), signUpSends ? 1 : 0);
        // The sign-up error text is checked only when the form stopped locally; otherwise the
        // server's rejection applies.
        if (!signUpSends) {
            QCOMPARE(loginErrorToString(*signUp.error().value()),
                     QStringLiteral("-Mail und Passwort dürfen nicht leer sein."));
        }
        QVERIFY(!signUp.loading().value());
    }

    // A second press while the first request is in flight sends nothing more, and the form ends
    // signed-in without logging the password or the token.
    void signInTwiceSendsOneRequest() {
        AuthFixture f;
        QVERIFY(f.settle());
        f.peer.setHandler([](const LoopbackHttpPeer::Request&) {
            return Reply{200, "application/json", sessionAnswer("s-9", "tok-9"), {}};
        });
        SignInEmailBloc form(f.login());
        QList<bool> loading;
        // The listener gets the current value first, then every change; that gives the expected
        // sequence false, true, false.
        auto subscription = form.loading().listen([&](bool value) { loading.append(value); });
        form.email().setText(QStringLiteral("a@b.c"));
        form.password().setText(QStringLiteral("secret-password"));
        // A preset error shows that starting a request clears it.
        form.error().add(LoginError{InvalidCredentialsLoginError{}});
        auto first = form.signIn();
        QVERIFY(!form.error().value());  // cleared as the request starts
        QVERIFY(form.loading().value());
        // Made while loading is true. Only one request reaches the peer, whichever future finishes
        // first.
        auto second = form.signIn();
        tamber::testing::waitFor(std::move(second));
        tamber::testing::waitFor(std::move(first));
        QCOMPARE(f.peer.requests().size(), 1);
        QVERIFY(!form.error().value());
        // QTRY because the listener may be notified through the event loop.
        QTRY_COMPARE(loading, (QList<bool>{false, true, false}));
        QTRY_VERIFY(f.subject().value() == signedIn("s-9", "tok-9"));
        verifyNotLogged(QStringLiteral("secret-password"));
        verifyNotLogged(QStringLiteral("tok-9"));
    }

    // Forms turn a transport failure into an UnknownLoginError instead of letting the exception
    // escape, and they still reset loading.
    void transportFailuresBecomeUnknownErrors() {
        AuthFixture f;
        LoopbackHttpPeer closed;
        closed.start();
        const QUrl url = closed.baseUrl();
        closed.close();
        auto bloc = TamberAuthBloc::create(url, *f.store);

        SignInEmailBloc signIn(bloc->loginController());
        signIn.email().setText(QStringLiteral("a@b.c"));
        signIn.password().setText(QStringLiteral("pw"));
        tamber::testing::waitFor(signIn.signIn());
        const auto* inError = std::get_if<UnknownLoginError>(&*signIn.error().value());
        QVERIFY(inError);
        // The sign-in form uses the literal code "UnknownLoginError" and carries the non-empty
        // exception text as the message.
        QCOMPARE(inError->code, QStringLiteral("UnknownLoginError"));
        QVERIFY(!inError->message.isEmpty());
        QCOMPARE(loginErrorToString(*signIn.error().value()),
                 QStringLiteral("Unbekannter Fehler: ") + inError->message +
                     QStringLiteral(" (Code: UnknownLoginError)"));
        QVERIFY(!signIn.loading().value());

        SignUpEmailBloc signUp(bloc->loginController());
        signUp.name().setText(QStringLiteral("A"));
        signUp.email().setText(QStringLiteral("a@b.c"));
        signUp.password().setText(QStringLiteral("pw"));
        tamber::testing::waitFor(signUp.signUp());
        // The sign-up form arranges the fields the other way round: the fixed text is the message
        // and the exception text is the code. The comparison with inError relies on both attempts
        // failing with the same text.
        const auto* upError = std::get_if<UnknownLoginError>(&*signUp.error().value());
        QVERIFY(upError);
        QCOMPARE(upError->message, QStringLiteral("An unknown error occurred."));
        QCOMPARE(upError->code, inError->message);
        QCOMPARE(loginErrorToString(*signUp.error().value()),
                 QStringLiteral("Unbekannter Fehler: An unknown error occurred. (Code: ") +
                     inError->message + QLatin1Char(')'));
        QVERIFY(!signUp.loading().value());
    }
};

// Runs single sign-on with a fake sign-on page on the peer and a Qt network client playing the
// browser.
class SingleSignOnTest : public QObject {
    Q_OBJECT

    // The service's sign-on page, reduced to its final redirect: it sends the browser back to
    // the callback URL with the session (or the error) added to the callback's own query.
    static void serveSignOnPage(AuthFixture& f, QByteArray outcome) {
        // Only the SSO sign-in path is served; every other path gets 404.
        f.peer.setHandler([outcome](const LoopbackHttpPeer::Request& request) {
            if (request.path() != "/auth/v1/oauth2/sign-in/korvel") {
                return Reply{404, "text/plain", "Not Found", {}};
            }
            const QByteArray callback = request.queryValue(QStringLiteral("callbackURL")).toUtf8();
            QByteArray location = callback + (callback.contains('?') ? "&" : "?") + outcome;
            // A 302 with an empty body; the client follows the Location header.
            return Reply{302, "text/plain", {}, {{"Location", location}}};
        });
    }

    // Plays the browser: follows the sign-on page's redirect to the receiver.
    struct Browser {
        QNetworkAccessManager network;
        QList<QUrl> opened;
        QList<QNetworkReply*> replies;
        // Returns an opener that records each URL and, when follow is true, requests it. With
        // follow false the opener acts like a browser tab the user never finishes.
        UrlOpener opener(bool follow = true) {
            return [this, follow](const QUrl& url) {
                opened.append(url);
                if (follow) {
                    replies.append(network.get(QNetworkRequest(url)));
                }
            };
        }
        void follow(const QUrl& url) { replies.append(network.get(QNetworkRequest(url))); }
        // Replies are owned here. The destructor body runs while network still exists.
        ~Browser() { qDeleteAll(replies); }
    };

private Q_SLOTS:
    void ssoSignsInThroughTheBrowser() {
        AuthFixture f;
        QVERIFY(f.settle());
        serveSignOnPage(
            f, "session_id=sso-1&token=sso-token-1&expires_at=2030-01-02T03%3A04%3A05.000Z");
        Browser browser;
        // signInWithSSO resolves once the URL is handed to the opener, not when the session
        // arrives, hence the QTRY waits below.
        tamber::testing::waitFor(signInWithSSO(*f.bloc, browser.opener()));
        QCOMPARE(browser.opened.size(), 1);
        const QString opened = browser.opened[0].toString(QUrl::FullyEncoded);
        // The callback inside the opened address points at a loopback receiver port.
        QVERIFY(opened.startsWith(
            f.authUrl().toString() +
            QStringLiteral("/v1/oauth2/sign-in/korvel?callbackURL=http%3A%2F%2F127.0.0.1%3A")));
        QTRY_VERIFY_WITH_TIMEOUT(f.subject().value() == signedIn("sso-1", "sso-token-1"), 10'000);
        QTRY_COMPARE(f.published.size(), 2);
        QVERIFY(!f.published[0].has_value());
        // The single reply followed every redirect: sign-on page, receiver, result page.
        QVERIFY(browser.replies[0]->isFinished());
        QCOMPARE(browser.replies[0]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 200);
        // The browser ends on the receiver's result page, without the token in its address.
        const QUrl shown = browser.replies[0]->url();
        QCOMPARE(shown.path(), QStringLiteral("/done"));
        QVERIFY(!shown.hasQuery());
        QVERIFY(browser.replies[0]->readAll().contains("Login successful"));
        // After completing, the receiver is gone from the bloc's children.
        QCOMPARE(f.bloc->findChildren<OAuth2RedirectServer*>().size(), 0);
        const auto stored = f.stored();
        QVERIFY(stored);
        QCOMPARE(AuthSession::decode(*stored).id, QStringLiteral("sso-1"));
        verifyNotLogged(QStringLiteral("sso-token-1"));
    }

    void failedSsoChangesNothing() {
        AuthFixture f;
        QVERIFY(f.settle());
        serveSignOnPage(f, "error=access_denied");
        Browser browser;
        tamber::testing::waitFor(signInWithSSO(*f.bloc, browser.opener()));
        QTRY_VERIFY(!browser.replies.isEmpty() && browser.replies[0]->isFinished());
        QCOMPARE(browser.replies[0]->readAll(),
                 QByteArray("<h2>Login failed</h2><p>access_denied</p>"));
        QTRY_COMPARE(f.bloc->findChildren<OAuth2RedirectServer*>().size(), 0);
        // Waits 600 ms so that any late publication or session change would be caught.
        QTest::qWait(600);
        QVERIFY(f.published.isEmpty());
        QVERIFY(f.subject().value() == kSignedOut);
    }

    // A second press replaces the attempt left open in the browser: the first receiver stops
    // listening, so its late redirect cannot sign anybody in; the second one completes. The
    // signed-out app ending stops whatever is still open.
    void aNewAttemptReplacesTheOpenOne() {
        AuthFixture f;
        QVERIFY(f.settle());
        Browser browser;
        // follow is false, so neither callback is requested until the case does it by hand.
        tamber::testing::waitFor(signInWithSSO(*f.bloc, browser.opener(false)));
        tamber::testing::waitFor(signInWithSSO(*f.bloc, browser.opener(false)));
        QCOMPARE(browser.opened.size(), 2);
        // Waits until the first receiver is gone; only the second remains open.
        QTRY_COMPARE(f.bloc->openSingleSignOnReceivers(), 1);
        // Extracts the decoded callback URL from an opened SSO address.
        const auto callbackOf = [](const QUrl& sso) {
            return QUrl(
                QUrlQuery(sso).queryItemValue(QStringLiteral("callbackURL"), QUrl::FullyDecoded));
        };
        const QUrl firstCallback = callbackOf(browser.opened[0]);
        const QUrl secondCallback = callbackOf(browser.opened[1]);
        // Different ports show that each attempt got its own receiver.
        QVERIFY(firstCallback.port() != secondCallback.port());
        // Builds the redirect the sign-on page would send: the callback plus session_id, token and
        // expiry, with the token being id + "-token".
        const auto withSession = [](QUrl callback, const QString& id) {
            QUrlQuery query(callback);
            query.addQueryItem(QStringLiteral("session_id"), id);
            query.addQueryItem(QStringLiteral("token"), id + QStringLiteral("-token"));
            query.addQueryItem(QStringLiteral("expires_at"),
                               QStringLiteral("2030-01-02T03:04:05.000Z"));
            callback.setQuery(query);
            return callback;
        };
        browser.follow(withSession(firstCallback, QStringLiteral("first")));
        QTRY_VERIFY(browser.replies.last()->isFinished());
        // The replaced receiver's port refuses the connection, so its session is never taken.
        QVERIFY(browser.replies.last()->error() == QNetworkReply::ConnectionRefusedError);
        browser.follow(withSession(secondCallback, QStringLiteral("second")));
        QTRY_VERIFY_WITH_TIMEOUT(f.subject().value() == signedIn("second", "second-token"), 10'000);
        QTRY_COMPARE(f.bloc->openSingleSignOnReceivers(), 0);

        // A third attempt is opened and then stopped directly.
        tamber::testing::waitFor(signInWithSSO(*f.bloc, browser.opener(false)));
        QCOMPARE(f.bloc->openSingleSignOnReceivers(), 1);
        // stopSingleSignOn closes the receiver synchronously, so the count reads 0 at once,
        // without QTRY.
        f.bloc->stopSingleSignOn();
        QCOMPARE(f.bloc->openSingleSignOnReceivers(), 0);
        // A redirect to the stopped receiver is refused, and the session from the second attempt
        // stays in place.
        browser.follow(withSession(callbackOf(browser.opened.last()), QStringLiteral("late")));
        QTRY_VERIFY(browser.replies.last()->isFinished());
        QVERIFY(browser.replies.last()->error() == QNetworkReply::ConnectionRefusedError);
        QVERIFY(f.subject().value() == signedIn("second", "second-token"));
    }
};

// The same flows against the local development service.
class DevServerLoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sign-up, sign-out, sign-in and password reset against the development service, with a real
    // keychain store.
    void emailFlowsAgainstTheDevServer() {
        parlo::devserver::DevServer server;
        QVERIFY2(server.listen(), "the development service cannot listen on 127.0.0.1");
        SecureKeyValueStore store(QStringLiteral("parlo_login_dev_test_") +
                                  QUuid::createUuid().toString(QUuid::Id128));
        auto bloc = TamberAuthBloc::create(QUrl(server.baseUrl() + QStringLiteral("/auth")), store);
        auto& subject = bloc->apiController().sessionSubject();
        // The store namespace is new, so the initial read must end signed-out.
        QTRY_VERIFY(subject.value() == kSignedOut);
        auto& login = bloc->loginController();
        // A random address per run, e.g. ada-<32 hex digits>@example.org.
        const QString email =
            QStringLiteral("ada-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128));

        // The development service rejects the 6-character password with PASSWORD_TOO_SHORT, and
        // the state stays signed-out.
        LoginResult result = tamber::testing::waitFor(
            login.signUpWithEmail(email, QStringLiteral("Ada"), QStringLiteral("123456")));
        QVERIFY(result == LoginResult{FailedLoginResult{PasswordTooShortLoginError{}}});
        QVERIFY(subject.value() == kSignedOut);

        result = tamber::testing::waitFor(
            login.signUpWithEmail(email, QStringLiteral("Ada"), QStringLiteral("correct horse")));
        QVERIFY(std::holds_alternative<SuccessfulLoginResult>(result));
        QVERIFY(subject.value().has_value() && subject.value()->value.has_value());

        tamber::testing::waitFor(login.signOut());
        QVERIFY(subject.value() == kSignedOut);
        // Sign-out removed the stored entry as well as the published session.
        QVERIFY(!tamber::testing::waitFor(store.getString(kSessionKey)));

        result = tamber::testing::waitFor(
            login.signInWithEmail(email, QStringLiteral("wrong password")));
        QVERIFY(result == LoginResult{FailedLoginResult{InvalidCredentialsLoginError{}}});
        result =
            tamber::testing::waitFor(login.signInWithEmail(email, QStringLiteral("correct horse")));
        QVERIFY(std::holds_alternative<SuccessfulLoginResult>(result));
        const auto session = bloc->apiController().currentSession();
        QVERIFY(session);
        QVERIFY(!session->isExpired());
        const auto stored = tamber::testing::waitFor(store.getString(kSessionKey));
        QVERIFY(stored);
        // The entry in the keychain decodes to exactly the session the controller holds.
        QVERIFY(AuthSession::decode(*stored) == *session);

        QCOMPARE(tamber::testing::waitFor(login.requestPasswordReset(email)),
                 std::optional<bool>(true));
        // Signs out at the end so this case's namespace keeps no session.
        tamber::testing::waitFor(login.signOut());
    }

    // The whole single sign-on with the development service's own page, followed the way a
    // browser would: the page, the account's e-mail and password, the redirect to the app's
    // receiver.
    void singleSignOnThroughTheDevServerPage() {
        // Single sign-on through the development service's own sign-in page, following every
        // redirect step by step.
        parlo::devserver::DevServer server;
        QVERIFY2(server.listen(), "the development service cannot listen on 127.0.0.1");
        SecureKeyValueStore store(QStringLiteral("parlo_login_dev_test_") +
                                  QUuid::createUuid().toString(QUuid::Id128));
        auto bloc = TamberAuthBloc::create(QUrl(server.baseUrl() + QStringLiteral("/auth")), store);
        auto& subject = bloc->apiController().sessionSubject();
        QTRY_VERIFY(subject.value() == kSignedOut);
        const QString email = QStringLiteral("grace@example.org");
        // The account is created through the raw API, not the controller, so the bloc stays
        // signed-out.
        const auto signedUp =
            tamber::testing::waitFor(bloc->apiController().api().v1UserSignUpEmailPost(
                {QStringLiteral("Grace"), email, QStringLiteral("correct horse")}));
        QCOMPARE(signedUp.statusCode, 200);
        const QString userId = signedUp.body->user.id;

        QList<QUrl> opened;
        // This opener only records the URL; the case requests it itself below.
        const UrlOpener browser = [&opened](const QUrl& url) { opened.append(url); };
        tamber::testing::waitFor(signInWithSSO(*bloc, browser));
        QCOMPARE(opened.size(), 1);
        const QUrl callback(
            QUrlQuery(opened[0]).queryItemValue(QStringLiteral("callbackURL"), QUrl::FullyDecoded));
        // The callback carries a non-empty state value, which the service must hand back unchanged
        // in its redirect.
        const QString state = QUrlQuery(callback).queryItemValue(QStringLiteral("state"));
        QVERIFY(!state.isEmpty());

        QNetworkAccessManager network;
        // Manual redirects, so each hop's status and Location can be checked one at a time.
        network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Waits up to 10 seconds for a reply to finish; false on timeout.
        const auto finished = [](QNetworkReply* reply) {
            return QTest::qWaitFor([reply] { return reply->isFinished(); }, 10'000);
        };
        const auto status = [](QNetworkReply* reply) {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };

        std::unique_ptr<QNetworkReply> page(network.get(QNetworkRequest(opened[0])));
        QVERIFY(finished(page.get()));
        QCOMPARE(status(page.get()), 200);
        const QString html = QString::fromUtf8(page->readAll());
        // The page names no account; the developer enters one and its password.
        QVERIFY(!html.contains(userId));
        QVERIFY(!html.contains(email));
        // Captures the form's action URL and its hidden form_token value from the page.
        static const QRegularExpression signInForm(
            QStringLiteral("<h2>Sign in</h2><form method=\"post\" action=\"([^\"]+)\">"
                           "<input type=\"hidden\" name=\"form_token\" value=\"([^\"]+)\">"));
        const QRegularExpressionMatch match = signInForm.match(html);
        QVERIFY2(match.hasMatch(), qPrintable(html));
        // The action is HTML-escaped in the page, so &amp; is turned back into & before resolving
        // it against the page URL.
        const QUrl action =
            opened[0].resolved(QUrl(match.captured(1).replace(QStringLiteral("&amp;"), "&")));

        QNetworkRequest choice(action);
        choice.setHeader(QNetworkRequest::ContentTypeHeader,
                         QStringLiteral("application/x-www-form-urlencoded"));
        // Posts the sign-in form as a browser would: percent-encoded email and password, plus the
        // form_token taken from the page.
        std::unique_ptr<QNetworkReply> chosen(network.post(
            choice, "signin=1&email=" + QUrl::toPercentEncoding(email) +
                        "&password=" + QUrl::toPercentEncoding(QStringLiteral("correct horse")) +
                        "&form_token=" + match.captured(2).toUtf8()));
        QVERIFY(finished(chosen.get()));
        QCOMPARE(status(chosen.get()), 302);
        const QUrl redirect = QUrl::fromEncoded(chosen->rawHeader("Location"));
        // The service redirects to the app's callback, same address apart from the query, with the
        // original state.
        QCOMPARE(redirect.adjusted(QUrl::RemoveQuery), callback.adjusted(QUrl::RemoveQuery));
        QCOMPARE(QUrlQuery(redirect).queryItemValue(QStringLiteral("state")), state);

        std::unique_ptr<QNetworkReply> receiver(network.get(QNetworkRequest(redirect)));
        QVERIFY(finished(receiver.get()));
        // The receiver answers 303 to a result page whose URL has no query, so the token does not
        // stay in the browser address.
        QCOMPARE(status(receiver.get()), 303);
        const QUrl resultPage =
            redirect.resolved(QUrl::fromEncoded(receiver->rawHeader("Location")));
        QVERIFY(!resultPage.hasQuery());
        std::unique_ptr<QNetworkReply> result(network.get(QNetworkRequest(resultPage)));
        QVERIFY(finished(result.get()));
        QCOMPARE(status(result.get()), 200);
        QVERIFY(result->readAll().contains("Login successful"));

        // The session reaches the bloc asynchronously after the receiver has handled the callback.
        QTRY_VERIFY_WITH_TIMEOUT(bloc->apiController().currentSession().has_value(), 10'000);
        const AuthSession session = *bloc->apiController().currentSession();
        // The development service knows the token, and its session belongs to the account created
        // above.
        const auto devSession = server.service().sessionByToken(session.token);
        QVERIFY(devSession);
        QCOMPARE(devSession->id, session.id);
        QCOMPARE(devSession->userId, userId);
        QVERIFY(!session.isExpired());
        const auto stored = tamber::testing::waitFor(store.getString(kSessionKey));
        QVERIFY(stored);
        QVERIFY(AuthSession::decode(*stored) == session);

        // The service takes the token for its operations.
        QNetworkRequest getUser(QUrl(server.baseUrl() + QStringLiteral("/auth/v1/user/get_user")));
        // The session's token goes out as a bearer token; a 200 whose body has the account email
        // shows it is accepted.
        getUser.setRawHeader("Authorization", "Bearer " + session.token.toUtf8());
        std::unique_ptr<QNetworkReply> user(network.get(getUser));
        QVERIFY(finished(user.get()));
        QCOMPARE(status(user.get()), 200);
        QVERIFY(user->readAll().contains(email.toUtf8()));
        verifyNotLogged(session.token);
        tamber::testing::waitFor(bloc->loginController().signOut());
    }
};

// Runs the redirect-server suite; main calls it first and uses its status as the starting exit
// code.
int runOAuth2RedirectServerTest(int argc, char** argv);

// Runs every suite in one process that shares the log capture, then returns the combined status.
int main(int argc, char** argv) {
    // The application object provides the event loop that the network, timers and QTRY waits need.
    QCoreApplication app(argc, argv);
    // Installed before any test runs, so every log line of the whole run is captured.
    previousHandler = qInstallMessageHandler(captureLog);
    int status = runOAuth2RedirectServerTest(argc, argv);
    {
        // Each suite object lives in its own scope and is destroyed before the next suite starts.
        // OR-ing keeps the result non-zero as soon as any suite reports failures.
        LoginErrorTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        LoginControllerTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        SignInFormsTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        SingleSignOnTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        DevServerLoginTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "login_test.moc"
