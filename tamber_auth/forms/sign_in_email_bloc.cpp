#include "tamber_auth/forms/sign_in_email_bloc.h"

namespace tamber {

SignInEmailBloc::SignInEmailBloc(TamberAuthLoginController& loginController, QObject* parent)
    : BlocBase(parent), loginController_(&loginController) {}

QCoro::Task<> SignInEmailBloc::signIn() {
    if (loading_.value()) {
        co_return;
    }
    // Taken as typed: blanks are the service's business.
    const QString email = email_.text();
    const QString password = password_.text();
    if (email.isEmpty() || password.isEmpty()) {
        error_.add(LoginError{EmptyEmailOrPasswordLoginError{}});
        co_return;
    }
    error_.add(std::nullopt);
    loading_.add(true);
    QPointer self(this);
    std::optional<LoginError> failure;
    try {
        if (!loginController_) {
            throw std::runtime_error("Sign-in is no longer available");
        }
        const LoginResult result = co_await loginController_->signInWithEmail(email, password);
        if (const auto* failed = std::get_if<FailedLoginResult>(&result)) {
            failure = failed->error;
        }
    } catch (const std::exception& error) {
        failure =
            UnknownLoginError{QStringLiteral("UnknownLoginError"), QString::fromUtf8(error.what())};
    } catch (...) {
        failure =
            UnknownLoginError{QStringLiteral("UnknownLoginError"), QStringLiteral("Unknown error")};
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        error_.add(*failure);
    }
    loading_.add(false);
}

}  // namespace tamber
