#pragma once

#include "tamber_rest/instant.h"

#include <QString>

namespace parlo {

// "yyyy-MM-dd HH:mm:ss.mmm", three more digits when the microseconds are not zero, and "Z"
// for an instant held in UTC. The instant stays in the zone it was received in.
QString sessionExpiryText(const tamber::rest::Instant& expiresAt);

}  // namespace parlo
