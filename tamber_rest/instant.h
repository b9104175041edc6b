#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tamber::rest {

// A point in time with microsecond precision that remembers whether it is held in UTC or in
// local time. QDateTime keeps only milliseconds, which loses the expiry precision the auth
// service sends. Equality needs the same moment and the same zone kind; ordering compares
// moments only.
class Instant {
public:
    Instant() = default;
    static Instant fromMicrosSinceEpoch(std::int64_t micros, bool isUtc);
    static Instant now();     // local
    static Instant nowUtc();  // UTC

    // ISO 8601 as written by the services: "Z" or an offset give a UTC instant, no zone
    // designator a local one. nullopt when the text is not a date-time.
    static std::optional<Instant> parseIso8601(const QString& text);

    std::int64_t microsSinceEpoch() const { return micros_; }
    bool isUtc() const { return utc_; }
    Instant toUtc() const { return fromMicrosSinceEpoch(micros_, true); }
    Instant toLocal() const { return fromMicrosSinceEpoch(micros_, false); }
    Instant addMicros(std::int64_t micros) const {
        return fromMicrosSinceEpoch(micros_ + micros, utc_);
    }

    // yyyy-MM-ddTHH:mm:ss.mmm, three more digits when the microseconds are not zero, and "Z"
    // for a UTC instant.
    QString toIso8601() const;

    bool isBefore(const Instant& other) const { return micros_ < other.micros_; }
    bool isAfter(const Instant& other) const { return micros_ > other.micros_; }
    bool operator==(const Instant& other) const {
        return micros_ == other.micros_ && utc_ == other.utc_;
    }

private:
    std::int64_t micros_ = 0;
    bool utc_ = true;
};

}  // namespace tamber::rest
