#include "parlo_server/models/auth_user.h"

#include "tamber_rest/json_fields.h"

namespace parlo {

using namespace tamber::rest::fields;

AuthUser AuthUser::fromJson(const QJsonObject& json) {
    AuthUser user;
    user.id = requireString(json, QStringLiteral("id"), kTypeName);
    user.email = requireString(json, QStringLiteral("email"), kTypeName);
    user.emailVerified = requireBool(json, QStringLiteral("emailVerified"), kTypeName);
    user.name = requireString(json, QStringLiteral("name"), kTypeName);
    user.image = optionalString(json, QStringLiteral("image"), kTypeName);
    user.role = optionalString(json, QStringLiteral("role"), kTypeName);
    user.createdAt = requireInstant(json, QStringLiteral("createdAt"), kTypeName);
    user.updatedAt = requireInstant(json, QStringLiteral("updatedAt"), kTypeName);
    return user;
}

tamber::JsonObject AuthUser::toJson() const {
    tamber::JsonObject json;
    json.append({QStringLiteral("id"), id});
    json.append({QStringLiteral("email"), email});
    json.append({QStringLiteral("emailVerified"), emailVerified});
    json.append({QStringLiteral("name"), name});
    if (image) {
        json.append({QStringLiteral("image"), *image});
    }
    if (role) {
        json.append({QStringLiteral("role"), *role});
    }
    json.append({QStringLiteral("createdAt"), createdAt.toIso8601()});
    json.append({QStringLiteral("updatedAt"), updatedAt.toIso8601()});
    return json;
}

}  // namespace parlo
