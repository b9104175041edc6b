#include "tamber_auth/forms/sign_up_email_bloc.h"

namespace tamber {

SignUpEmailBloc::SignUpEmailBloc(TamberAuthLoginController& loginController, QObject* parent)
    : BlocBase(parent), loginController_(&loginController) {}

QCoro::Task<> SignUpEmailBloc::signUp() {
    if (loading_.value()) {
        co_return;
    }
    const QString email = email_.text();
    const QString password = password_.text();
    const QString name = name_.text();
    // An empty name gets the same message as an empty e-mail or password.
    if (email.isEmpty() || password.isEmpty() || name.isEmpty()) {
        error_.add(LoginError{EmptyEmailOrPasswordLoginError{}});
        co_return;
    }
    error_.add(std::nullopt);
    loading_.add(true);
    QPointer self(this);
    std::optional<LoginError> failure;
    try {
        if (!loginController_) {
            throw std::runtime_error("Sign-up is no longer available");
        }
        const LoginResult result =
            co_await loginController_->signUpWithEmail(email, name, password);
        if (const auto* failed = std::get_if<FailedLoginResult>(&result)) {
            failure = failed->error;
        }
    } catch (const std::exception& error) {
        // Code and message the other way round than the sign-in form, as the screens expect.
        failure = UnknownLoginError{QString::fromUtf8(error.what()),
                                    QStringLiteral("An unknown error occurred.")};
    } catch (...) {
        failure = UnknownLoginError{QStringLiteral("Unknown error"),
                                    QStringLiteral("An unknown error occurred.")};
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
