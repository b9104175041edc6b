#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace tamber {

struct EmptyEmailOrPasswordLoginError {
    bool operator==(const EmptyEmailOrPasswordLoginError&) const = default;
};
struct PasswordTooShortLoginError {
    bool operator==(const PasswordTooShortLoginError&) const = default;
};
struct InvalidCredentialsLoginError {
    bool operator==(const InvalidCredentialsLoginError&) const = default;
};
struct UnknownLoginError {
    QString code;
    QString message;
    bool operator==(const UnknownLoginError&) const = default;
};

// Why a sign-in or sign-up did not go through, as the forms show it.
using LoginError = std::variant<EmptyEmailOrPasswordLoginError, PasswordTooShortLoginError,
                                InvalidCredentialsLoginError, UnknownLoginError>;

struct SuccessfulLoginResult {
    bool operator==(const SuccessfulLoginResult&) const = default;
};
struct FailedLoginResult {
    LoginError error;
    bool operator==(const FailedLoginResult&) const = default;
};

using LoginResult = std::variant<SuccessfulLoginResult, FailedLoginResult>;

// The German text a form shows for `error`.
QString loginErrorToString(const LoginError& error);

// The error for an auth service's raw error answer.
LoginError parseLoginError(const std::optional<QString>& rawError);

}  // namespace tamber
