#pragma once

#include "tamber_rest/instant.h"

#include "tamber_utils/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

namespace tamber {

// The signed-in session: its id, the bearer token and when it ends.
struct AuthSession {
    QString id;
    QString token;
    tamber::rest::Instant expiresAt;

    // True when expiresAt lies strictly before `now`; moments are compared, not zones.
    bool isExpired(const tamber::rest::Instant& now = tamber::rest::Instant::now()) const {
        return expiresAt.isBefore(now);
    }

    // Persisted form: {"id", "token", "expires_at"} in this order.
    JsonObject toMap() const;
    QString encode() const;
    // Throw AuthSessionFormatError when a key is missing, not a text, or the date is invalid.
    static AuthSession fromMap(const QJsonObject& json);
    static AuthSession decode(const QString& text);

    // Leaves the token out: this text may end up in a log.
    QString toString() const;

    bool operator==(const AuthSession&) const = default;
};

class AuthSessionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tamber
