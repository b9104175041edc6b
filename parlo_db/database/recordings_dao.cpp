#include "parlo_db/database/recordings_dao.h"

#include "parlo_db/database/query_watcher.h"

#include <QHash>
#include <QStringList>

namespace parlo {
namespace {

const QString kRecordings = QStringLiteral("recordings");
const QString kAppSessions = QStringLiteral("app_sessions");

const QString kRecordingColumns = QStringLiteral(
    "\"id\", \"cloud_recording_id\", \"session_id\", \"model\", \"generated_text\", "
    "\"edited_text\", \"status\", \"file_type\", \"duration\", \"created_at\", \"updated_at\"");

qint64 toStoredMillis(RecordingDuration duration) {
    // duration_cast truncates: 1234.9 ms is stored as 1234.
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

qint64 toStoredSeconds(const QDateTime& instant) {
    return instant.toSecsSinceEpoch();
}

QDateTime fromStoredSeconds(qint64 seconds) {
    // Converting to local time costs far more than the rest of reading a row, and watched
    // lists read the same instants after every write, so the worker keeps recent results.
    thread_local QHash<qint64, QDateTime> recent;
    if (auto found = recent.constFind(seconds); found != recent.constEnd()) {
        return found.value();
    }
    if (recent.size() >= 8192) {
        recent.clear();
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    recent.insert(seconds, local);
    return local;
}

Recording toRecording(const SqlRow& row) {
    if (row.size() != 11) {
        throw DatabaseError("A recordings row has an unexpected number of columns");
    }
    Recording recording;
    recording.id = RecordingId(sqlText(row[0], "id"));
    recording.cloudRecordingId = CloudRecordingId(sqlText(row[1], "cloud_recording_id"));
    recording.sessionId = AppSessionId(sqlInteger(row[2], "session_id"));
    recording.model = sqlText(row[3], "model");
    recording.generatedText = sqlText(row[4], "generated_text");
    if (!sqlIsNull(row[5])) {
        recording.editedText = sqlText(row[5], "edited_text");
    }
    const QString statusName = sqlText(row[6], "status");
    const auto status = recordingStatusFromName(statusName);
    if (!status) {
        throw DatabaseError(
            QStringLiteral("Unknown recording status \"%1\"").arg(statusName).toStdString());
    }
    recording.status = *status;
    const QString typeName = sqlText(row[7], "file_type");
    const auto fileType = recordingFileTypeFromName(typeName);
    if (!fileType) {
        throw DatabaseError(
            QStringLiteral("Unknown recording file type \"%1\"").arg(typeName).toStdString());
    }
    recording.fileType = *fileType;
    recording.duration = std::chrono::milliseconds(sqlInteger(row[8], "duration"));
    recording.createdAt = fromStoredSeconds(sqlInteger(row[9], "created_at"));
    recording.updatedAt = fromStoredSeconds(sqlInteger(row[10], "updated_at"));
    return recording;
}

AppSession toAppSession(const SqlRow& row) {
    if (row.size() != 3) {
        throw DatabaseError("An app_sessions row has an unexpected number of columns");
    }
    return AppSession{AppSessionId(sqlInteger(row[0], "id")),
                      fromStoredSeconds(sqlInteger(row[1], "created_at")),
                      fromStoredSeconds(sqlInteger(row[2], "updated_at"))};
}

// The present slots as (quoted column name, bound value) pairs, in column order. The names are
// constants; only the values come from the caller.
struct Assignments {
    QStringList columns;
    std::vector<SqlValue> values;

    template <typename T, typename Convert>
    void add(const char* column, const Value<T>& slot, Convert convert) {
        if (slot.present()) {
            columns << QLatin1Char('"') + QLatin1String(column) + QLatin1Char('"');
            values.push_back(convert(slot.value()));
        }
    }
};

Assignments recordingAssignments(const RecordingsTableCompanion& companion, bool withTimes) {
    Assignments out;
    out.add("id", companion.id, [](const RecordingId& id) { return SqlValue(id.id()); });
    out.add("cloud_recording_id", companion.cloudRecordingId,
            [](const CloudRecordingId& id) { return SqlValue(id.cloudRecordingId()); });
    out.add("session_id", companion.sessionId,
            [](const AppSessionId& id) { return SqlValue(id.id()); });
    out.add("model", companion.model, [](const QString& text) { return SqlValue(text); });
    out.add("generated_text", companion.generatedText,
            [](const QString& text) { return SqlValue(text); });
    out.add("edited_text", companion.editedText, [](const std::optional<QString>& text) {
        return text ? SqlValue(*text) : SqlValue(std::monostate{});
    });
    out.add("status", companion.status,
            [](RecordingStatus status) { return SqlValue(toName(status)); });
    out.add("file_type", companion.fileType,
            [](RecordingFileType type) { return SqlValue(toName(type)); });
    out.add("duration", companion.duration,
            [](RecordingDuration duration) { return SqlValue(toStoredMillis(duration)); });
    if (withTimes) {
        out.add("created_at", companion.createdAt,
                [](const QDateTime& at) { return SqlValue(toStoredSeconds(at)); });
        out.add("updated_at", companion.updatedAt,
                [](const QDateTime& at) { return SqlValue(toStoredSeconds(at)); });
    }
    return out;
}

QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(", "));
}

const RecordingId& requireId(const RecordingsTableCompanion& companion, const char* operation) {
    if (!companion.id.present()) {
        throw DatabaseError(std::string(operation) + " needs the id slot of the companion");
    }
    return companion.id.value();
}

template <typename T>
QCoro::Task<T> failed(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return T{};
}

}  // namespace

RecordingsDao::RecordingsDao(std::shared_ptr<DatabaseConnection> connection)
    : connection_(std::move(connection)) {}

QCoro::Task<Recording> RecordingsDao::insertRecording(RecordingsTableCompanion companion) {
    if (!companion.id.present()) {
        companion.id = RecordingId::generate();
    }
    Assignments assignments = recordingAssignments(companion, true);
    const QString sql = QStringLiteral("INSERT INTO \"recordings\" (%1) VALUES (%2) RETURNING %3;")
                            .arg(assignments.columns.join(QStringLiteral(", ")),
                                 placeholders(assignments.columns.size()), kRecordingColumns);
    std::function<Recording(SqlSession&)> job =
        [sql, values = std::move(assignments.values)](SqlSession& session) {
            const auto rows = session.query(sql, values, kRecordings);
            if (rows.size() != 1) {
                throw DatabaseError("The insert into recordings returned no row");
            }
            return toRecording(rows.front());
        };
    return connection_->run(std::move(job));
}

QCoro::Task<int> RecordingsDao::updateRecording(RecordingsTableCompanion companion) {
    RecordingId id;
    try {
        id = requireId(companion, "updateRecording");
    } catch (...) {
        return failed<int>(std::current_exception());
    }
    companion.id = Value<RecordingId>::absent();
    Assignments assignments = recordingAssignments(companion, false);
    assignments.columns << QStringLiteral("\"updated_at\"");
    assignments.values.push_back(QDateTime::currentSecsSinceEpoch());
    QStringList sets;
    for (const QString& column : std::as_const(assignments.columns)) {
        sets << column + QStringLiteral(" = ?");
    }
    assignments.values.push_back(id.id());
    const QString sql = QStringLiteral("UPDATE \"recordings\" SET %1 WHERE \"id\" = ?;")
                            .arg(sets.join(QStringLiteral(", ")));
    std::function<int(SqlSession&)> job =
        [sql, values = std::move(assignments.values)](SqlSession& session) {
            return session.execute(sql, values, kRecordings);
        };
    return connection_->run(std::move(job));
}

QCoro::Task<std::optional<Recording>> RecordingsDao::getRecording(RecordingId id) {
    const QString sql =
        QStringLiteral("SELECT %1 FROM \"recordings\" WHERE \"id\" = ?;").arg(kRecordingColumns);
    std::function<std::optional<Recording>(SqlSession&)> job =
        [sql, id](SqlSession& session) -> std::optional<Recording> {
        const auto rows = session.query(sql, {id.id()});
        if (rows.empty()) {
            return std::nullopt;
        }
        return toRecording(rows.front());
    };
    return connection_->run(std::move(job));
}

QCoro::Task<int> RecordingsDao::deleteRecording(RecordingsTableCompanion companion) {
    RecordingId id;
    try {
        id = requireId(companion, "deleteRecording");
    } catch (...) {
        return failed<int>(std::current_exception());
    }
    std::function<int(SqlSession&)> job = [id](SqlSession& session) {
        return session.execute(QStringLiteral("DELETE FROM \"recordings\" WHERE \"id\" = ?;"),
                               {id.id()}, kRecordings);
    };
    return connection_->run(std::move(job));
}

QCoro::Task<int> RecordingsDao::deleteAllRecordings() {
    std::function<int(SqlSession&)> job = [](SqlSession& session) {
        return session.execute(QStringLiteral("DELETE FROM \"recordings\";"), {}, kRecordings);
    };
    return connection_->run(std::move(job));
}

tamber::Stream<std::optional<Recording>> RecordingsDao::streamRecording(RecordingId id) {
    const QString sql =
        QStringLiteral("SELECT %1 FROM \"recordings\" WHERE \"id\" = ?;").arg(kRecordingColumns);
    return watchQuery<std::optional<Recording>>(
        connection_, kRecordings, [sql, id](SqlSession& session) -> std::optional<Recording> {
            const auto rows = session.query(sql, {id.id()});
            if (rows.empty()) {
                return std::nullopt;
            }
            return toRecording(rows.front());
        });
}

tamber::Stream<QList<Recording>> RecordingsDao::streamRecordings(
    std::optional<AppSessionId> sessionId) {
    const QString sql =
        sessionId ? QStringLiteral(
                        "SELECT %1 FROM \"recordings\" WHERE \"session_id\" = ? "
                        "ORDER BY \"created_at\" ASC;")
                        .arg(kRecordingColumns)
                  : QStringLiteral("SELECT %1 FROM \"recordings\" ORDER BY \"created_at\" ASC;")
                        .arg(kRecordingColumns);
    std::vector<SqlValue> arguments;
    if (sessionId) {
        arguments.emplace_back(sessionId->id());
    }
    return watchQuery<QList<Recording>>(connection_, kRecordings,
                                        [sql, arguments](SqlSession& session) {
                                            const auto rows = session.query(sql, arguments);
                                            QList<Recording> recordings;
                                            recordings.reserve(static_cast<qsizetype>(rows.size()));
                                            for (const SqlRow& row : rows) {
                                                recordings.append(toRecording(row));
                                            }
                                            return recordings;
                                        });
}

AppSessionsDao::AppSessionsDao(std::shared_ptr<DatabaseConnection> connection)
    : connection_(std::move(connection)) {}

QCoro::Task<AppSession> AppSessionsDao::insertAppSession(AppSessionsTableCompanion companion) {
    Assignments assignments;
    assignments.add("id", companion.id, [](const AppSessionId& id) { return SqlValue(id.id()); });
    assignments.add("created_at", companion.createdAt,
                    [](const QDateTime& at) { return SqlValue(toStoredSeconds(at)); });
    assignments.add("updated_at", companion.updatedAt,
                    [](const QDateTime& at) { return SqlValue(toStoredSeconds(at)); });
    const QString returning = QStringLiteral(" RETURNING \"id\", \"created_at\", \"updated_at\";");
    const QString sql =
        assignments.columns.isEmpty()
            ? QStringLiteral("INSERT INTO \"app_sessions\" DEFAULT VALUES") + returning
            : QStringLiteral("INSERT INTO \"app_sessions\" (%1) VALUES (%2)")
                      .arg(assignments.columns.join(QStringLiteral(", ")),
                           placeholders(assignments.columns.size())) +
                  returning;
    std::function<AppSession(SqlSession&)> job =
        [sql, values = std::move(assignments.values)](SqlSession& session) {
            const auto rows = session.query(sql, values, kAppSessions);
            if (rows.size() != 1) {
                throw DatabaseError("The insert into app_sessions returned no row");
            }
            return toAppSession(rows.front());
        };
    return connection_->run(std::move(job));
}

}  // namespace parlo
