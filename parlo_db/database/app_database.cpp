#include "parlo_db/database/app_database.h"

#include <QDir>
#include <QStandardPaths>

#include <sqlite3.h>

#include <mutex>

namespace parlo {
namespace {

// The schema in creation order. The texts are kept exactly as SQLite stores them.
const char* const kSchema[] = {
    "CREATE TABLE \"app_sessions\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
    "\"updated_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS "
    "INTEGER)));",

    "CREATE TABLE \"recordings\" (\"id\" TEXT NOT NULL, \"cloud_recording_id\" TEXT NOT NULL, "
    "\"session_id\" INTEGER NOT NULL REFERENCES app_sessions (id), \"model\" TEXT NOT NULL, "
    "\"generated_text\" TEXT NOT NULL, \"edited_text\" TEXT NULL, \"status\" TEXT NOT NULL, "
    "\"file_type\" TEXT NOT NULL, \"duration\" INTEGER NOT NULL, "
    "\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
    "\"updated_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
    "PRIMARY KEY (\"id\"));",

    "CREATE INDEX recordings_idx ON recordings (id);",

    "CREATE INDEX app_sessions_idx ON app_sessions (id);",
};

// Indexes for the queries of the code, added to files that lack them whenever a file opens.
// They change neither the tables nor what is stored, so every build reads the file alike.
const char* const kQueryIndexes[] = {
    // The history list of a session, oldest first, without sorting the table.
    "CREATE INDEX IF NOT EXISTS recordings_session_created_at_idx ON recordings (session_id, "
    "created_at);",
};

void createSchema(SqlSession& session, int storedVersion) {
    if (storedVersion == 0) {
        for (const char* statement : kSchema) {
            session.execute(QString::fromUtf8(statement));
        }
    }
    for (const char* statement : kQueryIndexes) {
        session.execute(QString::fromUtf8(statement));
    }
}

std::once_flag temporaryDirectoryOnce;
QString temporaryDirectory;

void setSqliteTemporaryDirectoryOnce() {
    std::call_once(temporaryDirectoryOnce, [] {
        const QString path =
            QDir::toNativeSeparators(QDir(QDir::tempPath()).filePath(QStringLiteral("Parlo")));
        if (!QDir().mkpath(path)) {
            qDebug() << "Cannot create the temporary folder for the database:" << path;
        }
        // Read by SQLite without locking: it must be set before any connection exists.
        sqlite3_temp_directory = sqlite3_mprintf("%s", path.toUtf8().constData());
        temporaryDirectory = path;
    });
}

}  // namespace

AppDatabase::AppDatabase(std::shared_ptr<DatabaseConnection> connection)
    : connection_(std::move(connection)),
      recordingsDao_(connection_),
      appSessionsDao_(connection_) {}

QCoro::Task<int> AppDatabase::open() {
    std::function<int(SqlSession&)> job = [](SqlSession& session) {
        const auto rows = session.query(QStringLiteral("PRAGMA user_version;"));
        return static_cast<int>(sqlInteger(rows.at(0).at(0), "user_version"));
    };
    return connection_->run(std::move(job));
}

namespace DbUtils {

std::shared_ptr<DatabaseConnection> openAppDatabase(const QString& name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // SQLite does not create folders; a fresh profile may lack the documents folder.
    QDir().mkpath(folder);
    return openDatabaseFile(QDir(folder).filePath(name + QStringLiteral(".sqlite")));
}

std::shared_ptr<DatabaseConnection> openDatabaseFile(const QString& filePath) {
    setSqliteTemporaryDirectoryOnce();
    return std::make_shared<DatabaseConnection>(filePath, AppDatabase::kSchemaVersion,
                                                &createSchema);
}

QString sqliteTemporaryDirectory() {
    setSqliteTemporaryDirectoryOnce();
    return temporaryDirectory;
}

}  // namespace DbUtils

}  // namespace parlo
