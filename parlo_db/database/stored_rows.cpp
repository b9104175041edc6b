/*
 * Turns rows read in place through SqlRowView into Recording and AppSession values, and converts
 * instants to and from the whole epoch seconds the tables store. kRecordingColumns lists the
 * recording columns in the order readRecording expects, so a query selecting it can hand its rows
 * straight to that reader. Stored enums are matched by name, and an unexpected column count or
 * enum name throws DatabaseError.
 */
#include "parlo_db/database/stored_rows.h"

#include <QAnyStringView>
#include <QHash>

#include <initializer_list>

namespace parlo {
namespace {

// Compares the stored UTF-8 name with each value's name without building a string per row.
template <typename Enum>
Enum enumFromStoredName(QByteArrayView stored, std::initializer_list<Enum> values,
                        const char* what) {
    // A linear scan over the few enumerators; an unknown name is reported with its text instead of
    // falling back to a default.
    for (const Enum value : values) {
        if (QAnyStringView::compare(QUtf8StringView(stored), toName(value)) == 0) {
            return value;
        }
    }
    throw DatabaseError(QStringLiteral("Unknown %1 \"%2\"")
                            .arg(QLatin1String(what), QString::fromUtf8(stored))
                            .toStdString());
}

}  // namespace

const QString kRecordingColumns = QStringLiteral(
    "\"id\", \"cloud_recording_id\", \"session_id\", \"model\", \"generated_text\", "
    "\"edited_text\", \"status\", \"file_type\", \"duration\", \"created_at\", \"updated_at\"");

qint64 toStoredSeconds(const QDateTime& instant) {
    // Drops the milliseconds, so a Recording with a sub-second createdAt reads back unequal to the
    // one written.
    return instant.toSecsSinceEpoch();
}

QDateTime fromStoredSeconds(qint64 seconds) {
    // Converting to local time costs far more than the rest of reading a row, and watched
    // lists read the same instants after every write, so the worker keeps recent results.
    thread_local QHash<qint64, QDateTime> recent;
    if (auto found = recent.constFind(seconds); found != recent.constEnd()) {
        return found.value();
    }
    // Clearing every entry at 8192 bounds the memory of each thread without tracking age; later
    // reads refill the cache.
    if (recent.size() >= 8192) {
        recent.clear();
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    recent.insert(seconds, local);
    return local;
}

Recording readRecording(const SqlRowView& row, int first) {
    // The recording columns must be the last ones: with first = 1 the row needs 12 columns, id at
    // 1 and updated_at at 11.
    if (row.columnCount() != first + 11) {
        throw DatabaseError("A recordings row has an unexpected number of columns");
    }
    Recording recording;
    recording.id = RecordingId(row.text(first, "id"));
    recording.cloudRecordingId = CloudRecordingId(row.text(first + 1, "cloud_recording_id"));
    recording.sessionId = AppSessionId(row.integer(first + 2, "session_id"));
    recording.model = row.text(first + 3, "model");
    recording.generatedText = row.text(first + 4, "generated_text");
    // A NULL edited_text leaves the optional empty; text() is called only on a non-null cell.
    if (!row.isNull(first + 5)) {
        recording.editedText = row.text(first + 5, "edited_text");
    }
    recording.status = enumFromStoredName(
        row.textBytes(first + 6, "status"),
        {RecordingStatus::waiting, RecordingStatus::submitted, RecordingStatus::cancelled},
        "recording status");
    recording.fileType = enumFromStoredName(
        row.textBytes(first + 7, "file_type"),
        {RecordingFileType::wav, RecordingFileType::aacLc, RecordingFileType::flac},
        "recording file type");
    recording.duration = std::chrono::milliseconds(row.integer(first + 8, "duration"));
    recording.createdAt = fromStoredSeconds(row.integer(first + 9, "created_at"));
    recording.updatedAt = fromStoredSeconds(row.integer(first + 10, "updated_at"));
    return recording;
}

AppSession readAppSession(const SqlRowView& row) {
    // App-session rows are read from column 0 in the order id, created_at, updated_at, with
    // nothing before or after.
    if (row.columnCount() != 3) {
        throw DatabaseError("An app_sessions row has an unexpected number of columns");
    }
    return AppSession{AppSessionId(row.integer(0, "id")),
                      fromStoredSeconds(row.integer(1, "created_at")),
                      fromStoredSeconds(row.integer(2, "updated_at"))};
}

}  // namespace parlo
