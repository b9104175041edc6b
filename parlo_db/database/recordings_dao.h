#pragma once

#include "parlo_db/database/database_connection.h"
#include "parlo_db/database/records.h"
#include "tamber_utils/reactive/stream.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace parlo {

// Reads and writes of the "recordings" table. Every task completes on the main thread.
class RecordingsDao {
public:
    explicit RecordingsDao(std::shared_ptr<DatabaseConnection> connection);

    // Inserts the present slots (an absent id gets a fresh UUID) and returns the row as
    // stored, defaults included. Missing required slots and constraint violations fail.
    QCoro::Task<Recording> insertRecording(RecordingsTableCompanion companion);
    // Writes the present slots to the row with the companion's id and moves "updated_at" to
    // now; "created_at" never changes. Returns the number of changed rows.
    QCoro::Task<int> updateRecording(RecordingsTableCompanion companion);
    QCoro::Task<std::optional<Recording>> getRecording(RecordingId id);
    // Deletes the row with the companion's id; returns the number of deleted rows.
    QCoro::Task<int> deleteRecording(RecordingsTableCompanion companion);
    QCoro::Task<int> deleteAllRecordings();

    // The row (null once it is gone), on subscription and after each change of the table.
    tamber::Stream<std::optional<Recording>> streamRecording(RecordingId id);
    // The rows of one app session (all rows without one), oldest first (rows of the same second
    // in the order they were stored), on subscription and after each change of the table.
    tamber::Stream<QList<Recording>> streamRecordings(std::optional<AppSessionId> sessionId = {});

private:
    std::shared_ptr<DatabaseConnection> connection_;
};

// Reads and writes of the "app_sessions" table.
class AppSessionsDao {
public:
    explicit AppSessionsDao(std::shared_ptr<DatabaseConnection> connection);

    // Inserts the present slots (absent ones take their defaults) and returns the stored row.
    QCoro::Task<AppSession> insertAppSession(AppSessionsTableCompanion companion = {});

private:
    std::shared_ptr<DatabaseConnection> connection_;
};

}  // namespace parlo
