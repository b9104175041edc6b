#include "tamber_rest/instant.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace tamber::rest {

namespace {

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

std::int64_t systemMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Instant Instant::fromMicrosSinceEpoch(std::int64_t micros, bool isUtc) {
    Instant instant;
    instant.micros_ = micros;
    instant.utc_ = isUtc;
    return instant;
}

Instant Instant::now() {
    return fromMicrosSinceEpoch(systemMicros(), false);
}

Instant Instant::nowUtc() {
    return fromMicrosSinceEpoch(systemMicros(), true);
}

std::optional<Instant> Instant::parseIso8601(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int year = match.captured(1).toInt();
    const QDate date(year, match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // Up to microseconds; further digits carry no meaning here.
    QString fraction = match.captured(7).left(6);
    while (fraction.size() < 6) {
        fraction.append(QLatin1Char('0'));
    }
    const std::int64_t fractionMicros = fraction.toLongLong();

    const bool hasZone = !match.captured(8).isEmpty();
    if (!hasZone) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid()) {
            return std::nullopt;
        }
        return fromMicrosSinceEpoch(local.toMSecsSinceEpoch() * 1000 + fractionMicros, false);
    }
    const QDateTime utc(date, time, Qt::UTC);
    std::int64_t micros = utc.toMSecsSinceEpoch() * 1000 + fractionMicros;
    if (!match.captured(9).isEmpty()) {
        const int offsetHours = match.captured(10).toInt();
        const int offsetMinutes = match.captured(11).isEmpty() ? 0 : match.captured(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        const std::int64_t offset =
            (std::int64_t(offsetHours) * 3600 + offsetMinutes * 60) * 1000000;
        micros += match.captured(9) == QLatin1String("+") ? -offset : offset;
    }
    return fromMicrosSinceEpoch(micros, true);
}

QString Instant::toIso8601() const {
    const std::int64_t millis = floorDiv(micros_, 1000);
    const int extraMicros = int(micros_ - millis * 1000);
    const QDateTime dateTime =
        QDateTime::fromMSecsSinceEpoch(millis, utc_ ? Qt::UTC : Qt::LocalTime);
    QString text = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros != 0) {
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    }
    if (utc_) {
        text += QLatin1Char('Z');
    }
    return text;
}

}  // namespace tamber::rest
