#pragma once

#include "tamber_utils/storage/key_value_store.h"

#include <QCoroTask>

namespace parlo {

enum class SessionMigration {
    nothingToMove,      // no plain copy
    alreadySecure,      // both hold a session; the plain one is left as it is
    moved,              // copied to the secure store, then removed from the plain one
    secureUnavailable,  // the secure store failed; the plain copy stays where it is
};

// Moves a session that an old version kept in the plain preferences into the secure store.
// The plain entry is removed only after the secure write succeeded, and it is never read as
// a fallback: without working secure storage nothing moves.
QCoro::Task<SessionMigration> moveOldPlainSession(tamber::KeyValueStore& secure,
                                                  tamber::KeyValueStore& plain);

}  // namespace parlo
