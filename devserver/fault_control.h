#pragma once

#include "devserver/fault_table.h"
#include "devserver/http/http_server.h"

namespace parlo::devserver {

// Whether a path belongs to the control endpoint, a prefix no real operation uses.
bool isControlPath(const QString& path);

// The control endpoint, for tests that change faults while the server runs:
//   GET    /__devserver/faults  lists the faults
//   POST   /__devserver/faults  adds one: {"path", "method"?, "status"?, "delay_ms"?}
//   DELETE /__devserver/faults  removes all
// Each answers {"faults": [...]} as they are afterwards. Every request must carry `key` in
// the X-Devserver-Control header; `key` must not be empty.
HttpResponse answerControlRequest(const HttpRequest& request, const QByteArray& key,
                                  FaultTable& faults);

}  // namespace parlo::devserver
