#pragma once

#include "tamber_auth/login/login_result.h"
#include "tamber_auth/session/auth_session.h"
#include "tamber_auth/tamber_auth_api_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>
#include <stdexcept>

namespace tamber {

// A 2xx answer of the auth service that carries no session.
class LoginResponseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sign-in operations the screens call, on top of the auth client and the session subject.
class TamberAuthLoginController : public QObject {
    Q_OBJECT
public:
    // The identity provider of the single sign-on.
    static constexpr const char* kOauth2Provider = "korvel";

    explicit TamberAuthLoginController(TamberAuthApiController& apiController,
                                       QObject* parent = nullptr);

    TamberAuthApiController& apiController() const { return *apiController_; }

    // A rejection comes back as FailedLoginResult; a transport failure or an answer without a
    // usable body throws.
    QCoro::Task<LoginResult> signInWithEmail(QString email, QString password);
    QCoro::Task<LoginResult> signUpWithEmail(QString email, QString name, QString password);
    // The service's boolean; nothing when the answer has none (a rejected request).
    QCoro::Task<std::optional<bool>> requestPasswordReset(QString email);
    // Signed-out is published before the stored session is deleted. The service is not told.
    QCoro::Task<> signOut();

    // The address of the auth service's single-sign-on page for `callbackUrl`.
    QString createOauth2SignInUrl(const QString& callbackUrl) const;

    // Makes `session` the current one; a session that cannot be stored leaves the user signed
    // out instead of failing.
    QCoro::Task<> internalHandleSignIn(AuthSession session);

private:
    QPointer<TamberAuthApiController> apiController_;
};

}  // namespace tamber
