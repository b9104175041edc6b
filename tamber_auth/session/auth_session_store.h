#pragma once

#include "tamber_auth/session/auth_session.h"

#include "tamber_utils/storage/key_value_store.h"

#include <QCoroTask>

#include <optional>

namespace tamber {

// Keeps the one current session under "parlo_auth_session" in the credentials store (the
// secure store with namespace "parlo_app_credentials_v1").
class AuthSessionStore {
public:
    static constexpr const char* kKey = "parlo_auth_session";

    explicit AuthSessionStore(KeyValueStore& store) : store_(store) {}

    // nullopt when nothing is stored or the stored session has expired (it stays stored).
    // Throws AuthSessionFormatError for an entry that does not decode.
    QCoro::Task<std::optional<AuthSession>> readSession();
    QCoro::Task<> saveSession(AuthSession session);
    QCoro::Task<> deleteSession();

    KeyValueStore& store() { return store_; }

private:
    KeyValueStore& store_;
};

}  // namespace tamber
