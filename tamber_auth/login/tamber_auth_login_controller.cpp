#include "tamber_auth/login/tamber_auth_login_controller.h"

#include "tamber_auth/tamber_auth_api_controller.h"

#include <QDebug>
#include <QUrl>

namespace tamber {

namespace {

// encodeURIComponent: everything but letters, digits and - _ . ! ~ * ' ( ) is encoded.
QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

template <typename Body>
AuthSession sessionFrom(const std::optional<Body>& body, const char* operation) {
    if (!body) {
        throw LoginResponseError(std::string(operation) + " answered without a session");
    }
    return AuthSession{body->sessionId, body->token, body->expiresAt};
}

}  // namespace

TamberAuthLoginController::TamberAuthLoginController(TamberAuthApiController& apiController,
                                                     QObject* parent)
    : QObject(parent), apiController_(&apiController) {}

QCoro::Task<LoginResult> TamberAuthLoginController::signInWithEmail(QString email,
                                                                    QString password) {
    QPointer self(this);
    V1UserSignInEmailPostRequestBody body{std::move(email), std::move(password)};
    const auto response = co_await apiController_->api().v1UserSignInEmailPost(std::move(body));
    if (!response.isSuccessful()) {
        co_return FailedLoginResult{parseLoginError(response.error)};
    }
    const AuthSession session = sessionFrom(response.body, "Sign-in");
    if (!self) {
        co_return SuccessfulLoginResult{};
    }
    co_await internalHandleSignIn(session);
    co_return SuccessfulLoginResult{};
}

QCoro::Task<LoginResult> TamberAuthLoginController::signUpWithEmail(QString email, QString name,
                                                                    QString password) {
    QPointer self(this);
    V1UserSignUpEmailPostRequestBody body{std::move(name), std::move(email), std::move(password)};
    const auto response = co_await apiController_->api().v1UserSignUpEmailPost(std::move(body));
    if (!response.isSuccessful()) {
        co_return FailedLoginResult{parseLoginError(response.error)};
    }
    const AuthSession session = sessionFrom(response.body, "Sign-up");
    if (!self) {
        co_return SuccessfulLoginResult{};
    }
    co_await internalHandleSignIn(session);
    co_return SuccessfulLoginResult{};
}

QCoro::Task<std::optional<bool>> TamberAuthLoginController::requestPasswordReset(QString email) {
    V1UserRequestPasswordResetPostRequestBody body{std::move(email)};
    const auto response =
        co_await apiController_->api().v1UserRequestPasswordResetPost(std::move(body));
    co_return response.body;
}

QCoro::Task<> TamberAuthLoginController::signOut() {
    co_await apiController_->removeSession();
}

QString TamberAuthLoginController::createOauth2SignInUrl(const QString& callbackUrl) const {
    return apiController_->api().baseUrl().toString(QUrl::FullyEncoded) +
           QStringLiteral("/v1/oauth2/sign-in/") +
           encodeUriComponent(QString::fromLatin1(kOauth2Provider)) +
           QStringLiteral("?callbackURL=") + encodeUriComponent(callbackUrl);
}

QCoro::Task<> TamberAuthLoginController::internalHandleSignIn(AuthSession session) {
    QPointer<TamberAuthApiController> api = apiController_;
    if (!api) {
        co_return;
    }
    api->sessionSubject().add(std::nullopt);
    bool stored = true;
    try {
        co_await api->setSession(std::move(session));
    } catch (...) {
        qDebug() << "Storing the new session failed; signed out";
        stored = false;
    }
    if (!stored && api) {
        api->sessionSubject().add(SelectedValue<std::optional<AuthSession>>{std::nullopt});
    }
}

}  // namespace tamber
