#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tamber {

// The locale whose month and day names formatted dates use. Process-wide on purpose: the
// signed-in app sets it once from the app's locale, and every date text follows it.
// Until set, it is the default QLocale().
void setDefaultDateLocale(const QLocale& locale);
QLocale defaultDateLocale();

// A date formatted with a pattern such as "dd.MM.yyyy HH:mm" or "d. MMMM yyyy" in the
// default date locale.
QString buildDateTimeText(const QDateTime& dateTime, const QString& pattern);

}  // namespace tamber
