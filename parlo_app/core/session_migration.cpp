#include "parlo_app/core/session_migration.h"

#include "tamber_auth/session/auth_session_store.h"

#include <QDebug>

namespace parlo {

QCoro::Task<SessionMigration> moveOldPlainSession(tamber::KeyValueStore& secure,
                                                  tamber::KeyValueStore& plain) {
    const QString key = QString::fromLatin1(tamber::AuthSessionStore::kKey);
    // The plain store first: it answers at once, and almost every start has nothing in it, so
    // the keyring (a round trip to another process) is asked only when there is something to move.
    const std::optional<QString> old = co_await plain.getString(key);
    if (!old) {
        co_return SessionMigration::nothingToMove;
    }
    try {
        if (co_await secure.getString(key)) {
            co_return SessionMigration::alreadySecure;
        }
        co_await secure.setString(key, *old);
    } catch (const tamber::KeyValueStoreError& error) {
        qDebug() << "Not moving the stored session to secure storage:" << error.what();
        co_return SessionMigration::secureUnavailable;
    }
    co_await plain.removeValue(key);
    co_return SessionMigration::moved;
}

}  // namespace parlo
