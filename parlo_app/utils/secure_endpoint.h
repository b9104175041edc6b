#pragma once

#include <QUrl>

namespace parlo {

// Whether the program may fetch from or send to `url` without TLS: HTTPS always, plain HTTP
// only to this machine's loopback interface (the local devserver).
bool isSecureEndpoint(const QUrl& url);

}  // namespace parlo
