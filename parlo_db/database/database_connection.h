#pragma once

#include "parlo_db/database/sql_session.h"
#include "tamber_utils/async/one_shot.h"
#include "tamber_utils/reactive/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace parlo {

class DatabaseWorker;
class TableChangeNotifier;

// One SQLite connection that lives on its own worker thread. Jobs run there one after another
// in the order they were submitted; results come back to the main thread's event loop. The file
// is opened by the first job (see ensureOpen in the worker), so constructing this is cheap.
class DatabaseConnection {
public:
    // The job that prepares a new file (stored version 0: creates the schema) and brings an
    // existing one of the supported version up to date (adds what it may lack, such as an
    // index). It runs at every open, inside a transaction with foreign keys already on.
    using Migration = std::function<void(SqlSession&, int storedVersion)>;

    DatabaseConnection(QString filePath, int schemaVersion, Migration migration);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    const QString& filePath() const { return filePath_; }

    // Runs `job` on the worker thread, then `done` on the main thread. Tables the job changed
    // are announced (on the main thread) just before `done` runs.
    void submit(std::function<void(SqlSession&)> job, std::function<void()> done);

    // Runs `job` on the worker thread; the task completes on the main thread with its result
    // or its exception.
    template <typename T>
    QCoro::Task<T> run(std::function<T(SqlSession&)> job);

    // Calls `listener` on the main thread with the names of the tables that a finished job
    // changed.
    [[nodiscard]] tamber::Subscription onTablesChanged(
        std::function<void(const QSet<QString>&)> listener);

private:
    QString filePath_;
    std::shared_ptr<TableChangeNotifier> notifier_;
    QThread* thread_ = nullptr;
    DatabaseWorker* worker_ = nullptr;
};

template <typename T>
QCoro::Task<T> DatabaseConnection::run(std::function<T(SqlSession&)> job) {
    tamber::OneShot<T> answer;
    auto answered = answer.result();
    // Handed over in `done`, so the changed tables are announced before the caller goes on.
    auto handOver = std::make_shared<std::function<void()>>();
    submit(
        [answer = std::move(answer), handOver, job = std::move(job)](SqlSession& session) {
            try {
                *handOver = [answer, value = job(session)]() mutable {
                    answer.complete(std::move(value));
                };
            } catch (...) {
                *handOver = [answer, error = std::current_exception()] { answer.fail(error); };
            }
        },
        [handOver] { (*handOver)(); });
    std::optional<T> result = co_await std::move(answered);
    if (!result) {
        throw DatabaseError("The database connection closed before the job ran");
    }
    co_return std::move(*result);
}

}  // namespace parlo
