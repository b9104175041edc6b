#include "tamber_auth/login/login_result.h"

#include "tamber_auth/session/auth_api_error.h"

namespace tamber {

namespace {
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace

QString loginErrorToString(const LoginError& error) {
    return std::visit(
        Overloaded{
            [](const InvalidCredentialsLoginError&) {
                return QStringLiteral("Deine E-Mail oder dein Passwort ist ungültig.");
            },
            [](const PasswordTooShortLoginError&) {
                return QStringLiteral(
                    "Dein Passwort ist zu kurz. Es muss mindestens 8 Zeichen lang sein.");
            },
            [](const EmptyEmailOrPasswordLoginError&) {
                return QStringLiteral("-Mail und Passwort dürfen nicht leer sein.");
            },
            [](const UnknownLoginError& unknown) {
                return QStringLiteral("Unbekannter Fehler: ") + unknown.message +
                       QStringLiteral(" (Code: ") + unknown.code + QLatin1Char(')');
            },
        },
        error);
}

LoginError parseLoginError(const std::optional<QString>& rawError) {
    const AuthApiError parsed = AuthApiError::parse(rawError);
    if (parsed.errorCode == QLatin1String("INVALID_EMAIL_OR_PASSWORD")) {
        return InvalidCredentialsLoginError{};
    }
    if (parsed.errorCode == QLatin1String("PASSWORD_TOO_SHORT")) {
        return PasswordTooShortLoginError{};
    }
    return UnknownLoginError{parsed.errorCode, parsed.message};
}

}  // namespace tamber
