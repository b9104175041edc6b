#include "tamber_auth/session/auth_session_store.h"

namespace tamber {

QCoro::Task<std::optional<AuthSession>> AuthSessionStore::readSession() {
    const auto text = co_await store_.getString(QLatin1String(kKey));
    if (!text) {
        co_return std::nullopt;
    }
    AuthSession session = AuthSession::decode(*text);
    if (session.isExpired()) {
        co_return std::nullopt;
    }
    co_return session;
}

QCoro::Task<> AuthSessionStore::saveSession(AuthSession session) {
    co_await store_.setString(QLatin1String(kKey), session.encode());
}

QCoro::Task<> AuthSessionStore::deleteSession() {
    co_await store_.removeValue(QLatin1String(kKey));
}

}  // namespace tamber
