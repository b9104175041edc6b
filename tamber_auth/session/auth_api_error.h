#pragma once

#include <QString>

#include <optional>

namespace tamber {

// The auth service's error body: {"error": {"code": ..., "message": ...}}.
struct AuthApiError {
    QString errorCode;
    QString message;

    // Never fails: anything not in that form becomes UNKNOWN_ERROR with the raw text.
    static AuthApiError parse(const std::optional<QString>& raw);

    QString toString() const;
    bool operator==(const AuthApiError&) const = default;
};

}  // namespace tamber
