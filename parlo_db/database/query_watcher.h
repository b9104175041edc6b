#pragma once

#include "parlo_db/database/database_connection.h"
#include "tamber_utils/reactive/stream.h"

#include <functional>
#include <memory>

namespace parlo {

// A query that re-runs on the worker after every job that changed its table and emits each
// result on the main thread. It runs only while its stream has listeners; the first listener
// gets the current result. Results come in the order of the changes: while one run is in
// flight, further changes are folded into a single follow-up run.
template <typename T>
class QueryWatcher : public std::enable_shared_from_this<QueryWatcher<T>> {
public:
    static std::shared_ptr<QueryWatcher> create(std::shared_ptr<DatabaseConnection> connection,
                                                QString table,
                                                std::function<T(SqlSession&)> query) {
        auto watcher = std::shared_ptr<QueryWatcher>(
            new QueryWatcher(std::move(connection), std::move(table), std::move(query)));
        std::weak_ptr<QueryWatcher> weak = watcher;
        watcher->controller_ = std::make_unique<tamber::StreamController<T>>(
            [weak] {
                if (auto self = weak.lock()) {
                    self->start();
                }
            },
            [weak] {
                if (auto self = weak.lock()) {
                    self->stop();
                }
            });
        return watcher;
    }

    tamber::Stream<T> stream() const { return controller_->stream(); }

private:
    QueryWatcher(std::shared_ptr<DatabaseConnection> connection, QString table,
                 std::function<T(SqlSession&)> query)
        : connection_(std::move(connection)), table_(std::move(table)), query_(std::move(query)) {}

    void start() {
        active_ = true;
        std::weak_ptr<QueryWatcher> weak = this->shared_from_this();
        changes_ = connection_->onTablesChanged([weak](const QSet<QString>& tables) {
            if (auto self = weak.lock(); self && tables.contains(self->table_)) {
                self->refresh();
            }
        });
        refresh();
    }

    void stop() {
        active_ = false;
        changes_.cancel();
    }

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
        auto query = query_;
        std::weak_ptr<QueryWatcher> weak = this->shared_from_this();
        connection_->submit(
            [outcome, query](SqlSession& session) {
                try {
                    outcome->result.emplace(query(session));
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            },
            [weak, outcome] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                self->running_ = false;
                if (self->active_) {
                    if (outcome->error) {
                        self->controller_->addError(outcome->error);
                    } else {
                        self->controller_->add(*outcome->result);
                    }
                }
                if (std::exchange(self->rerun_, false) && self->active_) {
                    self->refresh();
                }
            });
    }

    std::shared_ptr<DatabaseConnection> connection_;
    QString table_;
    std::function<T(SqlSession&)> query_;
    std::unique_ptr<tamber::StreamController<T>> controller_;
    tamber::Subscription changes_;
    bool active_ = false;
    bool running_ = false;
    bool rerun_ = false;
};

}  // namespace parlo
