#pragma once

#include "parlo_db/database/records.h"
#include "parlo_db/database/sql_session.h"

#include <QDateTime>
#include <QString>

namespace parlo {

// The columns of a "recordings" row in the order readRecording expects them.
extern const QString kRecordingColumns;

// Instants are stored as whole seconds since the epoch and read as local time.
qint64 toStoredSeconds(const QDateTime& instant);
QDateTime fromStoredSeconds(qint64 seconds);

// Builds the record straight from the statement's row, reading kRecordingColumns from column
// `first` on. A cell of another type or an unknown enumeration name is a corrupt row.
Recording readRecording(const SqlRowView& row, int first = 0);
AppSession readAppSession(const SqlRowView& row);

}  // namespace parlo
