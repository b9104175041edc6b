#pragma once

#include "parlo_server/models/auth_user.h"

namespace parlo {

// Answer of GET /auth/v1/user/get_user.
struct AuthV1UserGetUserGetResponse {
    static constexpr const char* kTypeName = "AuthV1UserGetUserGet$Response";

    AuthUser user;

    static AuthV1UserGetUserGetResponse fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const AuthV1UserGetUserGetResponse&) const = default;
};

// Answer of GET /user/v1/get_user_settings.
struct UserV1GetUserSettingsGetResponse {
    static constexpr const char* kTypeName = "UserV1GetUserSettingsGet$Response";

    bool useRecordingsForTraining = false;

    static UserV1GetUserSettingsGetResponse fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const UserV1GetUserSettingsGetResponse&) const = default;
};

// Body of POST /user/v1/update_user_settings.
struct UserV1UpdateUserSettingsPostRequestBody {
    static constexpr const char* kTypeName = "UserV1UpdateUserSettingsPost$RequestBody";

    bool useRecordingsForTraining = false;

    static UserV1UpdateUserSettingsPostRequestBody fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const UserV1UpdateUserSettingsPostRequestBody&) const = default;
};

}  // namespace parlo
