#pragma once

#include "tamber_auth/openapi/auth_user.h"

#include <optional>

namespace tamber {

// A new session with its user; the answer of sign-in and of sign-up.
template <typename Tag>
struct SessionGrantResponse {
    static constexpr const char* kTypeName = Tag::kTypeName;

    QString sessionId;
    QString token;
    tamber::rest::Instant expiresAt;
    AuthUser user;

    static SessionGrantResponse fromJson(const QJsonObject& json);
    JsonObject toJson() const;
    bool operator==(const SessionGrantResponse&) const = default;
};

struct V1UserSignInEmailPostResponseTag {
    static constexpr const char* kTypeName = "V1UserSignInEmailPost$Response";
};
struct V1UserSignUpEmailPostResponseTag {
    static constexpr const char* kTypeName = "V1UserSignUpEmailPost$Response";
};

using V1UserSignInEmailPostResponse = SessionGrantResponse<V1UserSignInEmailPostResponseTag>;
using V1UserSignUpEmailPostResponse = SessionGrantResponse<V1UserSignUpEmailPostResponseTag>;

extern template struct SessionGrantResponse<V1UserSignInEmailPostResponseTag>;
extern template struct SessionGrantResponse<V1UserSignUpEmailPostResponseTag>;

// POST /v1/user/refresh-session
struct V1UserRefreshSessionPostResponse {
    static constexpr const char* kTypeName = "V1UserRefreshSessionPost$Response";

    std::optional<tamber::rest::Instant> expiresAt;

    static V1UserRefreshSessionPostResponse fromJson(const QJsonObject& json);
    JsonObject toJson() const;
    bool operator==(const V1UserRefreshSessionPostResponse&) const = default;
};

}  // namespace tamber
