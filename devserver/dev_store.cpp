#include "devserver/dev_store.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace parlo::devserver {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
    "email TEXT NOT NULL UNIQUE, salt BLOB NOT NULL, password_hash BLOB NOT NULL, "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
    "use_recordings_for_training INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, id TEXT NOT NULL, "
    "user_id TEXT NOT NULL, expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS submissions (training_id TEXT PRIMARY KEY, user_id TEXT, "
    "model TEXT, generated_text TEXT, user_edited_text TEXT, transcript_requested_at TEXT, "
    "file_name TEXT, content_type TEXT, audio BLOB)",
    "CREATE TABLE IF NOT EXISTS feedback (id TEXT PRIMARY KEY, user_id TEXT, category TEXT, "
    "rating INTEGER, feedback TEXT, created_at TEXT)"};

tamber::rest::Instant utcFromMicros(qint64 micros) {
    return tamber::rest::Instant::fromMicrosSinceEpoch(micros, true);
}

// Runs `statement` and hands each row it yields to `take`; false, with `error` set, when the
// statement fails.
template <typename Take>
bool forEachRow(const QSqlDatabase& db, const char* statement, QString* error, Take take) {
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(statement))) {
        if (error) {
            *error = query.lastError().text();
        }
        return false;
    }
    while (query.next()) {
        take(query);
    }
    return true;
}

std::optional<DevStore::Contents> createAndLoad(const QSqlDatabase& db, QString* error) {
    const auto nothing = [](const QSqlQuery&) {};
    for (const char* statement : kSchema) {
        if (!forEachRow(db, statement, error, nothing)) {
            return std::nullopt;
        }
    }
    DevStore::Contents contents;
    const auto users = [&](const QSqlQuery& row) {
        contents.users.append({row.value(0).toString(), row.value(1).toString(),
                               row.value(2).toString(), row.value(3).toByteArray(),
                               row.value(4).toByteArray(), utcFromMicros(row.value(5).toLongLong()),
                               utcFromMicros(row.value(6).toLongLong()), row.value(7).toBool()});
    };
    const auto sessions = [&](const QSqlQuery& row) {
        contents.sessionsByTokenHash.insert(row.value(0).toString(),
                                            {row.value(1).toString(), row.value(2).toString(),
                                             utcFromMicros(row.value(3).toLongLong())});
    };
    const auto submissions = [&](const QSqlQuery& row) {
        const QVariant edited = row.value(4);
        contents.submissions.append(
            {row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
             row.value(3).toString(),
             edited.isNull() ? std::nullopt : std::optional<QString>(edited.toString()),
             row.value(5).toString(), row.value(6).toString(), row.value(7).toByteArray(),
             row.value(8).toByteArray()});
    };
    const auto feedback = [&](const QSqlQuery& row) {
        contents.feedback.append({row.value(0).toString(), row.value(1).toString(),
                                  row.value(2).toString(), row.value(3).toLongLong(),
                                  row.value(4).toString(), row.value(5).toString()});
    };
    const bool loaded =
        forEachRow(db,
                   "SELECT id, name, email, salt, password_hash, created_at, updated_at, "
                   "use_recordings_for_training FROM users",
                   error, users) &&
        forEachRow(db, "SELECT token_hash, id, user_id, expires_at FROM sessions", error,
                   sessions) &&
        forEachRow(db,
                   "SELECT training_id, user_id, model, generated_text, user_edited_text, "
                   "transcript_requested_at, file_name, content_type, audio FROM submissions",
                   error, submissions) &&
        forEachRow(db, "SELECT id, user_id, category, rating, feedback, created_at FROM feedback",
                   error, feedback);
    if (!loaded) {
        return std::nullopt;
    }
    return contents;
}

}  // namespace

DevStore::~DevStore() {
    if (!connectionName_.isEmpty()) {
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

std::optional<DevStore::Contents> DevStore::open(const QString& path, QString* error) {
    const QString name =
        QStringLiteral("parlo_devserver_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<Contents> contents;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            contents = createAndLoad(db, error);
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    if (!contents) {
        QSqlDatabase::removeDatabase(name);
        return std::nullopt;
    }
    connectionName_ = name;
    return contents;
}

void DevStore::saveUser(const DevUser& user) {
    write("a user",
          QStringLiteral("INSERT OR REPLACE INTO users (id, name, email, salt, password_hash, "
                         "created_at, updated_at, use_recordings_for_training) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
          {user.id, user.name, user.email, user.salt, user.passwordHash,
           qint64(user.createdAt.microsSinceEpoch()), qint64(user.updatedAt.microsSinceEpoch()),
           user.useRecordingsForTraining ? 1 : 0});
}

void DevStore::saveSession(const QString& tokenHash, const DevSession& session) {
    write("a session",
          QStringLiteral("INSERT OR REPLACE INTO sessions (token_hash, id, user_id, expires_at) "
                         "VALUES (?, ?, ?, ?)"),
          {tokenHash, session.id, session.userId, qint64(session.expiresAt.microsSinceEpoch())});
}

void DevStore::addSubmission(const DevSubmission& submission) {
    write("a submission",
          QStringLiteral("INSERT INTO submissions (training_id, user_id, model, generated_text, "
                         "user_edited_text, transcript_requested_at, file_name, content_type, "
                         "audio) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {submission.trainingId, submission.userId, submission.model, submission.generatedText,
           submission.userEditedText ? QVariant(*submission.userEditedText) : QVariant(),
           submission.transcriptRequestedAt, submission.fileName, submission.contentType,
           submission.audio});
}

void DevStore::addFeedback(const DevFeedback& feedback) {
    write("feedback",
          QStringLiteral("INSERT INTO feedback (id, user_id, category, rating, feedback, "
                         "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
          {feedback.id, feedback.userId, feedback.category, feedback.rating, feedback.feedback,
           feedback.createdAt});
}

void DevStore::write(const char* what, const QString& statement, const QVariantList& values) {
    if (connectionName_.isEmpty()) {
        return;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName_));
    query.prepare(statement);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        qDebug() << "devserver: storing" << what << "failed:" << query.lastError().text();
    }
}

}  // namespace parlo::devserver
