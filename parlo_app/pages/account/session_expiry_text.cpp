#include "parlo_app/pages/account/session_expiry_text.h"

namespace parlo {

QString sessionExpiryText(const tamber::rest::Instant& expiresAt) {
    QString text = expiresAt.toIso8601();
    const qsizetype separator = text.indexOf(QLatin1Char('T'));
    if (separator >= 0) {
        text[separator] = QLatin1Char(' ');
    }
    return text;
}

}  // namespace parlo
