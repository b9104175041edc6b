/*
 * Builds the suggested export name from a row and writes exported bytes through QSaveFile, which
 * replaces the target only on commit().
 */
#include "parlo_app/blocs/recording_details/recording_file_export.h"

#include <QSaveFile>

#include <stdexcept>

namespace parlo {

QString suggestedRecordingFileName(const Recording& recording) {
    // left(10) keeps the date part, e.g. 2025-03-03T00:30:00 gives 2025-03-03.
    return QStringLiteral("parlo-recording-") + recording.createdAt.toString(Qt::ISODate).left(10) +
           QLatin1Char('-') + recording.id.id() + QLatin1Char('.') +
           fileExtension(recording.fileType);
}

void writeExportedRecording(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace parlo
