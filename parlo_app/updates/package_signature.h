#pragma once

#include <QByteArray>

namespace parlo {

// True when `signature` (64 raw bytes) is a valid ed25519 signature of `data` by the holder of
// `publicKey` (32 raw bytes). Anything malformed is simply not valid.
bool verifyEd25519(const QByteArray& data, const QByteArray& signature,
                   const QByteArray& publicKey);

}  // namespace parlo
