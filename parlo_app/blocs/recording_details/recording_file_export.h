#pragma once

#include "parlo_db/database/records.h"

#include <QByteArray>
#include <QString>

namespace parlo {

// "parlo-recording-" + the creation date (yyyy-MM-dd, as held) + "-" + id + "." + extension.
QString suggestedRecordingFileName(const Recording& recording);

// Writes `bytes` unchanged to `path`, replacing the file only once all of it is written.
// Throws std::runtime_error naming the path and the cause.
void writeExportedRecording(const QString& path, const QByteArray& bytes);

}  // namespace parlo
