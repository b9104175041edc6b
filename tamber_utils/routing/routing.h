#pragma once

#include <QString>

namespace tamber::Routing {

// Parses `url` and asks the platform to open it (the system browser for web addresses).
// Returns false when the text is not a valid URL or nothing could open it.
bool launchUrl(const QString& url);

}  // namespace tamber::Routing
