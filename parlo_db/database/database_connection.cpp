#include "parlo_db/database/database_connection.h"

#include "parlo_db/database/row_change_journal.h"

#include "tamber_utils/reactive/event_loop.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <sqlite3.h>

#include <map>

namespace parlo {

// Lives on the worker thread and owns the sqlite3 handle; nothing else touches it.
class DatabaseWorker : public QObject {
public:
    DatabaseWorker(QString filePath, int schemaVersion, DatabaseConnection::Migration migration)
        : filePath_(std::move(filePath)),
          schemaVersion_(schemaVersion),
          migration_(std::move(migration)) {}
    ~DatabaseWorker() override { close(); }

    void ensureOpen();
    void close();
    QSet<QString> takeChangedTables() { return std::exchange(changedTables_, {}); }

    // Runs one statement, handing each row it yields to `visit` when given; returns the number
    // of rows it changed.
    int run(const QString& sql, const std::vector<SqlValue>& arguments, const QString& writtenTable,
            const SqlSession::RowVisitor* visit);
    std::vector<SqlRow> rows(const QString& sql);
    SqlChangeMark changeMark();
    std::optional<QSet<qint64>> changedRowsSince(const QString& table, const SqlChangeMark& mark,
                                                 qsizetype limit);

private:
    [[noreturn]] void fail(const QString& what) const;
    sqlite3_stmt* prepare(const QString& sql);
    void exec(const QString& sql);
    int storedVersion();
    static void updateHook(void* self, int, const char*, const char* table, sqlite3_int64 rowid);
    qint64 dataVersion();

    QString filePath_;
    int schemaVersion_;
    DatabaseConnection::Migration migration_;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
    QSet<QString> changedTables_;
    RowChangeJournal journal_;
    qint64 reportedRows_ = 0;  // rows the update hook has reported so far
};

// Fans table-change announcements out to watchers on the main thread.
class TableChangeNotifier : public std::enable_shared_from_this<TableChangeNotifier> {
public:
    tamber::Subscription add(std::function<void(const QSet<QString>&)> listener) {
        const auto id = nextId_++;
        listeners_.emplace(id, std::move(listener));
        std::weak_ptr<TableChangeNotifier> weak = shared_from_this();
        return tamber::Subscription([weak, id] {
            if (auto self = weak.lock()) {
                self->listeners_.erase(id);
            }
        });
    }

    void notify(const QSet<QString>& tables) {
        // A listener may add or remove listeners while it runs.
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) {
            if (listeners_.count(id) > 0) {
                listener(tables);
            }
        }
    }

private:
    std::map<quint64, std::function<void(const QSet<QString>&)>> listeners_;
    quint64 nextId_ = 0;
};

void DatabaseWorker::fail(const QString& what) const {
    const QString cause =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    throw DatabaseError(
        QStringLiteral("%1 (database %2): %3").arg(what, filePath_, cause).toStdString());
}

void DatabaseWorker::updateHook(void* self, int, const char*, const char* table,
                                sqlite3_int64 rowid) {
    auto* worker = static_cast<DatabaseWorker*>(self);
    worker->changedTables_.insert(QString::fromUtf8(table));
    worker->journal_.addRow(QUtf8StringView(table), rowid);
    ++worker->reportedRows_;
}

void DatabaseWorker::ensureOpen() {
    if (db_) {
        return;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        filePath_.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    db_ = db;
    if (rc != SQLITE_OK) {
        const QString cause =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw DatabaseError(
            QStringLiteral("Cannot open the database %1: %2").arg(filePath_, cause).toStdString());
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_update_hook(db_, &DatabaseWorker::updateHook, this);
        exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
        // Reading the header is the first access to the file: a file that is not a database
        // fails here, before anything is written.
        const auto unsupported = [this](int version) {
            return DatabaseError(QStringLiteral("Cannot open the database %1: it has schema "
                                                "version %2, but only version %3 is supported")
                                     .arg(filePath_)
                                     .arg(version)
                                     .arg(schemaVersion_)
                                     .toStdString());
        };
        if (const int version = storedVersion(); version != 0 && version != schemaVersion_) {
            throw unsupported(version);
        }
        exec(QStringLiteral("BEGIN IMMEDIATE;"));
        try {
            // Another connection may have created or changed it meanwhile.
            const int version = storedVersion();
            if (version == 0) {
                const auto objects = rows(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
                if (sqlInteger(objects.at(0).at(0), "count") != 0) {
                    throw DatabaseError(
                        QStringLiteral("Cannot open the database %1: the file has no schema "
                                       "version but already contains tables")
                            .arg(filePath_)
                            .toStdString());
                }
            } else if (version != schemaVersion_) {
                throw unsupported(version);
            }
            SqlSession session(*this);
            migration_(session, version);
            if (version == 0) {
                exec(QStringLiteral("PRAGMA user_version = %1;").arg(schemaVersion_));
            }
            exec(QStringLiteral("COMMIT;"));
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
        changedTables_.clear();
        // Only now that the file is known to be ours. A commit then appends to the
        // write-ahead log without waiting for the disk, which keeps a dictation's insert fast;
        // a committed row still survives the process being killed.
        rows(QStringLiteral("PRAGMA journal_mode = WAL;"));
        exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    } catch (const DatabaseError&) {
        close();
        throw;
    }
}

int DatabaseWorker::storedVersion() {
    const auto version = rows(QStringLiteral("PRAGMA user_version;"));
    return static_cast<int>(sqlInteger(version.at(0).at(0), "user_version"));
}

void DatabaseWorker::close() {
    for (sqlite3_stmt* statement : std::as_const(statements_)) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void DatabaseWorker::exec(const QString& sql) {
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("Cannot run \"%1\"").arg(sql));
    }
}

sqlite3_stmt* DatabaseWorker::prepare(const QString& sql) {
    if (auto found = statements_.constFind(sql); found != statements_.constEnd()) {
        return found.value();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, text.constData(), static_cast<int>(text.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("Cannot prepare \"%1\"").arg(sql));
    }
    statements_.insert(sql, statement);
    return statement;
}

int DatabaseWorker::run(const QString& sql, const std::vector<SqlValue>& arguments,
                        const QString& writtenTable, const SqlSession::RowVisitor* visit) {
    sqlite3_stmt* statement = prepare(sql);
    // Leaves the cached statement ready for its next use, whatever happens below.
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};

    if (static_cast<int>(arguments.size()) != sqlite3_bind_parameter_count(statement)) {
        throw DatabaseError(QStringLiteral("\"%1\" takes %2 values, %3 given")
                                .arg(sql)
                                .arg(sqlite3_bind_parameter_count(statement))
                                .arg(arguments.size())
                                .toStdString());
    }
    for (int i = 0; i < static_cast<int>(arguments.size()); ++i) {
        const int index = i + 1;
        int rc = SQLITE_OK;
        const SqlValue& argument = arguments[static_cast<size_t>(i)];
        if (std::holds_alternative<std::monostate>(argument)) {
            rc = sqlite3_bind_null(statement, index);
        } else if (const auto* integer = std::get_if<qint64>(&argument)) {
            rc = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&argument)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<QString>(&argument)) {
            const QByteArray utf8 = text->toUtf8();
            rc = sqlite3_bind_text64(statement, index, utf8.constData(),
                                     static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else if (const auto* blob = std::get_if<QByteArray>(&argument)) {
            rc = sqlite3_bind_blob64(statement, index, blob->constData(),
                                     static_cast<sqlite3_uint64>(blob->size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            fail(QStringLiteral("Cannot bind value %1 of \"%2\"").arg(index).arg(sql));
        }
    }

    const SqlRowView row(statement);
    const qint64 reportedBefore = reportedRows_;
    const sqlite3_int64 totalBefore = sqlite3_total_changes64(db_);
    while (true) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(QStringLiteral("Cannot run \"%1\"").arg(sql));
        }
        if (visit) {
            (*visit)(row);
        }
    }
    const int changed = sqlite3_stmt_readonly(statement) != 0 ? 0 : sqlite3_changes(db_);
    // A DELETE without WHERE skips the update hook, so writes also name their table.
    if (!writtenTable.isEmpty() && changed > 0) {
        changedTables_.insert(writtenTable);
    }
    // Rows the statement changed (triggers included) without reporting them: nothing is known
    // of them but the table, if the caller named it.
    if (reportedRows_ - reportedBefore < sqlite3_total_changes64(db_) - totalBefore) {
        journal_.addWholeTable(writtenTable);  // no name: any table may have changed
    }
    return changed;
}

std::vector<SqlRow> DatabaseWorker::rows(const QString& sql) {
    std::vector<SqlRow> out;
    const SqlSession::RowVisitor collect = [&out](const SqlRowView& row) {
        out.push_back(row.values());
    };
    run(sql, {}, {}, &collect);
    return out;
}

qint64 DatabaseWorker::dataVersion() {
    qint64 version = 0;
    const SqlSession::RowVisitor read = [&version](const SqlRowView& row) {
        version = row.integer(0, "data_version");
    };
    run(QStringLiteral("PRAGMA data_version;"), {}, {}, &read);
    return version;
}

SqlChangeMark DatabaseWorker::changeMark() {
    return SqlChangeMark{journal_.position(), dataVersion()};
}

std::optional<QSet<qint64>> DatabaseWorker::changedRowsSince(const QString& table,
                                                             const SqlChangeMark& mark,
                                                             qsizetype limit) {
    // Another connection's commits never reach this connection's update hook.
    if (dataVersion() != mark.dataVersion) {
        return std::nullopt;
    }
    return journal_.rowsSince(table, mark.position, limit);
}

void SqlSession::forEachRow(const QString& sql, const std::vector<SqlValue>& arguments,
                            const RowVisitor& visit, const QString& writtenTable) {
    worker_.ensureOpen();
    worker_.run(sql, arguments, writtenTable, &visit);
}

std::vector<SqlRow> SqlSession::query(const QString& sql, const std::vector<SqlValue>& arguments,
                                      const QString& writtenTable) {
    std::vector<SqlRow> out;
    forEachRow(
        sql, arguments, [&out](const SqlRowView& row) { out.push_back(row.values()); },
        writtenTable);
    return out;
}

SqlChangeMark SqlSession::changeMark() {
    worker_.ensureOpen();
    return worker_.changeMark();
}

std::optional<QSet<qint64>> SqlSession::changedRowsSince(const QString& table,
                                                         const SqlChangeMark& mark,
                                                         qsizetype limit) {
    worker_.ensureOpen();
    return worker_.changedRowsSince(table, mark, limit);
}

int SqlSession::execute(const QString& sql, const std::vector<SqlValue>& arguments,
                        const QString& writtenTable) {
    worker_.ensureOpen();
    return worker_.run(sql, arguments, writtenTable, nullptr);
}

namespace {

[[noreturn]] void wrongType(const char* column, const char* type) {
    throw DatabaseError(QStringLiteral("Column \"%1\" does not hold %2")
                            .arg(QLatin1String(column), QLatin1String(type))
                            .toStdString());
}

}  // namespace

int SqlRowView::columnCount() const {
    return sqlite3_column_count(statement_);
}

bool SqlRowView::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 SqlRowView::integer(int column, const char* name) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) {
        wrongType(name, "an integer");
    }
    return sqlite3_column_int64(statement_, column);
}

QByteArrayView SqlRowView::textBytes(int column, const char* name) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) {
        wrongType(name, "a text");
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(text, sqlite3_column_bytes(statement_, column));
}

QString SqlRowView::text(int column, const char* name) const {
    return QString::fromUtf8(textBytes(column, name));
}

SqlValue SqlRowView::value(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return static_cast<qint64>(sqlite3_column_int64(statement_, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement_, column);
        case SQLITE_TEXT: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
            return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
            return QByteArray(data, sqlite3_column_bytes(statement_, column));
        }
        default:
            return std::monostate{};
    }
}

SqlRow SqlRowView::values() const {
    SqlRow out;
    const int columns = columnCount();
    out.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        out.push_back(value(c));
    }
    return out;
}

qint64 sqlInteger(const SqlValue& value, const char* column) {
    if (const auto* integer = std::get_if<qint64>(&value)) {
        return *integer;
    }
    wrongType(column, "an integer");
}

QString sqlText(const SqlValue& value, const char* column) {
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    wrongType(column, "a text");
}

bool sqlIsNull(const SqlValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

DatabaseConnection::DatabaseConnection(QString filePath, int schemaVersion, Migration migration)
    : filePath_(std::move(filePath)),
      notifier_(std::make_shared<TableChangeNotifier>()),
      thread_(new QThread),
      worker_(new DatabaseWorker(filePath_, schemaVersion, std::move(migration))) {
    thread_->setObjectName(QStringLiteral("ParloDatabase"));
    worker_->moveToThread(thread_);
    thread_->start();
}

DatabaseConnection::~DatabaseConnection() {
    // Jobs already submitted still run; the last one closes the file and ends the thread.
    QThread* mainThread = QThread::currentThread();
    DatabaseWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [worker, mainThread] {
            worker->close();
            worker->moveToThread(mainThread);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_->wait();
    delete worker_;
    delete thread_;
}

void DatabaseConnection::submit(std::function<void(SqlSession&)> job, std::function<void()> done) {
    DatabaseWorker* worker = worker_;
    std::weak_ptr<TableChangeNotifier> notifier = notifier_;
    QMetaObject::invokeMethod(
        worker_,
        [worker, notifier, job = std::move(job), done = std::move(done)]() mutable {
            SqlSession session(*worker);
            try {
                job(session);
            } catch (...) {
                // Jobs report their own failures; nothing may escape into the event loop.
            }
            QSet<QString> changed = worker->takeChangedTables();
            tamber::postToEventLoop(
                [notifier, changed = std::move(changed), done = std::move(done)] {
                    if (!changed.isEmpty()) {
                        if (auto target = notifier.lock()) {
                            target->notify(changed);
                        }
                    }
                    if (done) {
                        done();
                    }
                });
        },
        Qt::QueuedConnection);
}

tamber::Subscription DatabaseConnection::onTablesChanged(
    std::function<void(const QSet<QString>&)> listener) {
    return notifier_->add(std::move(listener));
}

}  // namespace parlo
