#pragma once

#include "tamber_rest/instant.h"

#include "tamber_utils/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace parlo {

// The account record as the backend returns it. Its keys are camel case, unlike every other
// key of the services.
struct AuthUser {
    static constexpr const char* kTypeName = "AuthUser";

    QString id;
    QString email;
    bool emailVerified = false;
    QString name;
    std::optional<QString> image;
    std::optional<QString> role;
    tamber::rest::Instant createdAt;
    tamber::rest::Instant updatedAt;

    static AuthUser fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const AuthUser&) const = default;
};

}  // namespace parlo
