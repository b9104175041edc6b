#include "tamber_components/dates.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace tamber {

namespace {
// Dates may be formatted off the GUI thread, so the setting is guarded.
struct DateLocaleSetting {
    QMutex mutex;
    std::optional<QLocale> locale;
};

DateLocaleSetting& dateLocaleSetting() {
    static DateLocaleSetting setting;
    return setting;
}
}  // namespace

void setDefaultDateLocale(const QLocale& locale) {
    DateLocaleSetting& setting = dateLocaleSetting();
    const QMutexLocker lock(&setting.mutex);
    setting.locale = locale;
}

QLocale defaultDateLocale() {
    DateLocaleSetting& setting = dateLocaleSetting();
    const QMutexLocker lock(&setting.mutex);
    return setting.locale.value_or(QLocale());
}

QString buildDateTimeText(const QDateTime& dateTime, const QString& pattern) {
    return defaultDateLocale().toString(dateTime, pattern);
}

}  // namespace tamber
