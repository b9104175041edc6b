#pragma once

#include <QByteArray>

namespace tamber::http::testing {

// Sends `bytes` as they are to 127.0.0.1:port and returns everything that comes back until the
// server closes. Empty when the connection is refused. The event loop keeps turning meanwhile,
// so the server may run on the same thread.
QByteArray rawExchange(quint16 port, const QByteArray& bytes);

}  // namespace tamber::http::testing
