#pragma once

#include <QByteArray>

namespace parlo::devserver {

// Compares without stopping at the first difference, so the time taken does not tell how
// much of a secret a guess got right.
inline bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace parlo::devserver
