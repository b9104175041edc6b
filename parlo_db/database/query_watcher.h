#pragma once

#include "parlo_db/database/database_connection.h"
#include "tamber_utils/reactive/stream.h"

#include <functional>
#include <memory>

namespace parlo {

namespace detail {

// One run of a watched query, from the stream's first listener to its last.
template <typename T>
class QueryRun : public std::enable_shared_from_this<QueryRun<T>> {
public:
    QueryRun(std::shared_ptr<DatabaseConnection> connection, QString table,
             std::function<T(SqlSession&)> query, tamber::StreamSink<T> sink)
        : connection_(std::move(connection)),
          table_(std::move(table)),
          query_(std::move(query)),
          sink_(std::move(sink)) {}

    void start() {
        std::weak_ptr<QueryRun> weak = this->shared_from_this();
        changes_ = connection_->onTablesChanged([weak](const QSet<QString>& tables) {
            if (auto self = weak.lock(); self && tables.contains(self->table_)) {
                self->refresh();
            }
        });
        refresh();
    }

private:
    void refresh() {
        if (running_) {
            rerun_ = true;
            return;
        }
        running_ = true;
        struct Outcome {
            std::optional<T> result;
            std::exception_ptr error;
        };
        auto outcome = std::make_shared<Outcome>();
        std::weak_ptr<QueryRun> weak = this->shared_from_this();
        connection_->submit(
            [outcome, query = query_](SqlSession& session) {
                try {
                    outcome->result.emplace(query(session));
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            },
            // A run that was cancelled meanwhile is gone, and its result with it.
            [weak, outcome] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                self->running_ = false;
                if (outcome->error) {
                    self->sink_.addError(outcome->error);
                } else {
                    self->sink_.add(*outcome->result);
                }
                if (std::exchange(self->rerun_, false)) {
                    self->refresh();
                }
            });
    }

    std::shared_ptr<DatabaseConnection> connection_;
    QString table_;
    std::function<T(SqlSession&)> query_;
    tamber::StreamSink<T> sink_;
    tamber::Subscription changes_;
    bool running_ = false;
    bool rerun_ = false;
};

}  // namespace detail

// A query that re-runs on the worker after every job that changed its table and emits each
// result on the main thread. It runs only while its stream has listeners; the first listener
// gets the current result. Results come in the order of the changes: while one run is in
// flight, further changes are folded into a single follow-up run.
template <typename T>
tamber::Stream<T> watchQuery(std::shared_ptr<DatabaseConnection> connection, QString table,
                             std::function<T(SqlSession&)> query) {
    return tamber::Stream<T>::create([connection, table, query](const tamber::StreamSink<T>& sink) {
        auto run = std::make_shared<detail::QueryRun<T>>(connection, table, query, sink);
        run->start();
        // Cancelling drops the run: it stops following the table and ignores a result
        // still in flight.
        return tamber::Subscription([run] {});
    });
}

}  // namespace parlo
