#include "parlo_server/models/user_models.h"

#include "tamber_rest/json_fields.h"

namespace parlo {

using namespace tamber::rest::fields;

AuthV1UserGetUserGetResponse AuthV1UserGetUserGetResponse::fromJson(const QJsonObject& json) {
    return {AuthUser::fromJson(requireObject(json, QStringLiteral("user"), kTypeName))};
}

tamber::JsonObject AuthV1UserGetUserGetResponse::toJson() const {
    return {{QStringLiteral("user"), user.toJson()}};
}

UserV1GetUserSettingsGetResponse UserV1GetUserSettingsGetResponse::fromJson(
    const QJsonObject& json) {
    return {requireBool(json, QStringLiteral("use_recordings_for_training"), kTypeName)};
}

tamber::JsonObject UserV1GetUserSettingsGetResponse::toJson() const {
    return {{QStringLiteral("use_recordings_for_training"), useRecordingsForTraining}};
}

UserV1UpdateUserSettingsPostRequestBody UserV1UpdateUserSettingsPostRequestBody::fromJson(
    const QJsonObject& json) {
    return {requireBool(json, QStringLiteral("use_recordings_for_training"), kTypeName)};
}

tamber::JsonObject UserV1UpdateUserSettingsPostRequestBody::toJson() const {
    return {{QStringLiteral("use_recordings_for_training"), useRecordingsForTraining}};
}

}  // namespace parlo
