#include "parlo_db/database/recordings_dao.h"

#include "parlo_db/database/query_watcher.h"
#include "parlo_db/database/stored_rows.h"
#include "parlo_db/database/watched_recording_list.h"

#include <QStringList>

namespace parlo {
namespace {

const QString kRecordings = QStringLiteral("recordings");
const QString kAppSessions = QStringLiteral("app_sessions");

qint64 toStoredMillis(RecordingDuration duration) {
    // duration_cast truncates: 1234.9 ms is stored as 1234.
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The rows a statement yields, each built once from the statement's columns.
QList<Recording> readRecordings(SqlSession& session, const QString& sql,
                                const std::vector<SqlValue>& arguments,
                                const QString& writtenTable = {}) {
    QList<Recording> recordings;
    session.forEachRow(
        sql, arguments,
        [&recordings](const SqlRowView& row) { recordings.append(readRecording(row)); },
        writtenTable);
    return recordings;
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
            const auto rows = readRecordings(session, sql, values, kRecordings);
            if (rows.size() != 1) {
                throw DatabaseError("The insert into recordings returned no row");
            }
            return rows.front();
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
        const auto rows = readRecordings(session, sql, {id.id()});
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows.front();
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
            const auto rows = readRecordings(session, sql, {id.id()});
            if (rows.empty()) {
                return std::nullopt;
            }
            return rows.front();
        });
}

tamber::Stream<QList<Recording>> RecordingsDao::streamRecordings(
    std::optional<AppSessionId> sessionId) {
    // Kept between runs, so that a change re-reads only the rows it touched. Every run of the
    // stream uses it on the worker thread, one after another.
    auto list = std::make_shared<WatchedRecordingList>(std::move(sessionId));
    return watchQuery<QList<Recording>>(
        connection_, kRecordings, [list](SqlSession& session) { return list->read(session); });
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
    std::function<AppSession(SqlSession&)> job = [sql, values = std::move(assignments.values)](
                                                     SqlSession& session) {
        std::vector<AppSession> rows;
        session.forEachRow(
            sql, values, [&rows](const SqlRowView& row) { rows.push_back(readAppSession(row)); },
            kAppSessions);
        if (rows.size() != 1) {
            throw DatabaseError("The insert into app_sessions returned no row");
        }
        return rows.front();
    };
    return connection_->run(std::move(job));
}

}  // namespace parlo
