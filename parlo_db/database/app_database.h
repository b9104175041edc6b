#pragma once

#include "parlo_db/database/database_connection.h"
#include "parlo_db/database/recordings_dao.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace parlo {

// The recordings database: the connection, its schema and one access object per table.
class AppDatabase {
public:
    static constexpr int kSchemaVersion = 1;

    explicit AppDatabase(std::shared_ptr<DatabaseConnection> connection);

    RecordingsDao& recordingsDao() { return recordingsDao_; }
    AppSessionsDao& appSessionsDao() { return appSessionsDao_; }
    const std::shared_ptr<DatabaseConnection>& connection() const { return connection_; }

    // Opens the file now instead of on first use (creating the schema in a new file) and
    // returns its schema version. Fails for a file that is not this database.
    QCoro::Task<int> open();

private:
    std::shared_ptr<DatabaseConnection> connection_;
    RecordingsDao recordingsDao_;
    AppSessionsDao appSessionsDao_;
};

namespace DbUtils {

// A connection to name + ".sqlite" in the user's documents folder. It opens on first use.
std::shared_ptr<DatabaseConnection> openAppDatabase(const QString& name);

// A connection to the recordings database at `filePath`; for tools and tests.
std::shared_ptr<DatabaseConnection> openDatabaseFile(const QString& filePath);

// SQLite's folder for temporary files: the platform's temporary folder joined with "Parlo".
// Set once per process, before the first connection opens.
QString sqliteTemporaryDirectory();

}  // namespace DbUtils

}  // namespace parlo
