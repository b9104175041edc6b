#pragma once

#include "tamber_utils/json/ordered_json.h"

#include <QString>

namespace tamber {

// POST /v1/user/sign-in-email
struct V1UserSignInEmailPostRequestBody {
    QString email;
    QString password;

    JsonObject toJson() const {
        return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    }
    bool operator==(const V1UserSignInEmailPostRequestBody&) const = default;
};

// POST /v1/user/sign-up-email
struct V1UserSignUpEmailPostRequestBody {
    QString name;
    QString email;
    QString password;

    JsonObject toJson() const {
        return {{QStringLiteral("name"), name},
                {QStringLiteral("email"), email},
                {QStringLiteral("password"), password}};
    }
    bool operator==(const V1UserSignUpEmailPostRequestBody&) const = default;
};

// POST /v1/user/request-password-reset
struct V1UserRequestPasswordResetPostRequestBody {
    QString email;

    JsonObject toJson() const { return {{QStringLiteral("email"), email}}; }
    bool operator==(const V1UserRequestPasswordResetPostRequestBody&) const = default;
};

}  // namespace tamber
