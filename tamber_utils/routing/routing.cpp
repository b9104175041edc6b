#include "tamber_utils/routing/routing.h"

#include <QDesktopServices>
#include <QUrl>

namespace tamber::Routing {

bool launchUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(parsed);
}

}  // namespace tamber::Routing
