#include "tamber_auth/openapi/auth_responses.h"

#include "tamber_rest/json_fields.h"

namespace tamber {

using namespace tamber::rest::fields;

template <typename Tag>
SessionGrantResponse<Tag> SessionGrantResponse<Tag>::fromJson(const QJsonObject& json) {
    SessionGrantResponse response;
    response.sessionId = requireString(json, QStringLiteral("session_id"), kTypeName);
    response.token = requireString(json, QStringLiteral("token"), kTypeName);
    response.expiresAt = requireInstant(json, QStringLiteral("expires_at"), kTypeName);
    response.user = AuthUser::fromJson(requireObject(json, QStringLiteral("user"), kTypeName));
    return response;
}

template <typename Tag>
JsonObject SessionGrantResponse<Tag>::toJson() const {
    return {{QStringLiteral("session_id"), sessionId},
            {QStringLiteral("token"), token},
            {QStringLiteral("expires_at"), expiresAt.toIso8601()},
            {QStringLiteral("user"), user.toJson()}};
}

template struct SessionGrantResponse<V1UserSignInEmailPostResponseTag>;
template struct SessionGrantResponse<V1UserSignUpEmailPostResponseTag>;

V1UserRefreshSessionPostResponse V1UserRefreshSessionPostResponse::fromJson(
    const QJsonObject& json) {
    return {optionalInstant(json, QStringLiteral("expires_at"), kTypeName)};
}

JsonObject V1UserRefreshSessionPostResponse::toJson() const {
    JsonObject json;
    if (expiresAt) {
        json.append({QStringLiteral("expires_at"), expiresAt->toIso8601()});
    }
    return json;
}

}  // namespace tamber
