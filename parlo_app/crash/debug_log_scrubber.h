#pragma once

#include <QString>

namespace parlo::crash {

// A debug line with everything removed that may be a secret or what the user said: values
// of token, password, session, secret, authorization and transcript fields, bearer and JWT
// tokens, long opaque strings, and quoted texts (qDebug quotes every string it prints, and a
// quoted string may be dictated text).
QString scrubDebugLine(const QString& line);

}  // namespace parlo::crash
