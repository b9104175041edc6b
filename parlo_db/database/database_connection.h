#pragma once

#include "parlo_db/database/sql_session.h"
#include "tamber_utils/reactive/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <coroutine>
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
    // The job that prepares a new file (creates the schema) and checks an existing one.
    // It runs inside a transaction with foreign keys already on.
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
    template <typename T>
    class JobAwaitable;

    QString filePath_;
    std::shared_ptr<TableChangeNotifier> notifier_;
    QThread* thread_ = nullptr;
    DatabaseWorker* worker_ = nullptr;
};

template <typename T>
class DatabaseConnection::JobAwaitable {
public:
    JobAwaitable(DatabaseConnection& connection, std::function<T(SqlSession&)> job)
        : connection_(connection), job_(std::move(job)), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        auto state = state_;
        auto job = std::move(job_);
        connection_.submit(
            [state, job = std::move(job)](SqlSession& session) {
                try {
                    state->result.emplace(job(session));
                } catch (...) {
                    state->error = std::current_exception();
                }
            },
            [waiting] { waiting.resume(); });
    }

    T await_resume() {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        return std::move(*state_->result);
    }

private:
    struct State {
        std::optional<T> result;
        std::exception_ptr error;
    };
    DatabaseConnection& connection_;
    std::function<T(SqlSession&)> job_;
    std::shared_ptr<State> state_;
};

template <typename T>
QCoro::Task<T> DatabaseConnection::run(std::function<T(SqlSession&)> job) {
    JobAwaitable<T> awaitable(*this, std::move(job));
    co_return co_await awaitable;
}

}  // namespace parlo
