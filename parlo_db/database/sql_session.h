#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace parlo {

// A failure of the database: opening, a constraint, a malformed file. The message says what.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQL value as bound or read: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using SqlRow = std::vector<SqlValue>;

class DatabaseWorker;
class DatabaseConnection;

// The row a statement has just yielded, read in place. Valid only while the visitor that
// receives it runs. The typed reads fail for a cell of another type: a corrupt row.
class SqlRowView {
public:
    int columnCount() const;
    bool isNull(int column) const;
    qint64 integer(int column, const char* name) const;
    QString text(int column, const char* name) const;
    // The cell's UTF-8 bytes without a copy; valid until the next read of this row.
    QByteArrayView textBytes(int column, const char* name) const;
    SqlValue value(int column) const;
    SqlRow values() const;

private:
    friend class DatabaseWorker;
    explicit SqlRowView(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* statement_;
};

// A point in the sequence of row changes of a connection; see SqlSession::changedRowsSince.
struct SqlChangeMark {
    quint64 position = 0;
    qint64 dataVersion = 0;
};

// What a job sees of the connection while it runs on the worker thread. Every value goes in
// as a bound parameter; the SQL texts are constants of the code.
class SqlSession {
public:
    using RowVisitor = std::function<void(const SqlRowView&)>;

    // Runs a statement and hands each row it yields (also for INSERT ... RETURNING) to `visit`
    // as SQLite holds it, so a caller builds its own row type once, without copies in between.
    // When `writtenTable` is given and rows changed, watchers of that table are told.
    void forEachRow(const QString& sql, const std::vector<SqlValue>& arguments,
                    const RowVisitor& visit, const QString& writtenTable = {});
    // Runs a statement and returns all rows it yields.
    std::vector<SqlRow> query(const QString& sql, const std::vector<SqlValue>& arguments = {},
                              const QString& writtenTable = {});
    // Runs a statement that yields no rows; returns the number of rows it changed.
    int execute(const QString& sql, const std::vector<SqlValue>& arguments = {},
                const QString& writtenTable = {});

    // Where the changes of this connection stand now.
    SqlChangeMark changeMark();
    // The rowids of `table` that this connection inserted, updated or deleted since `mark`
    // (rows of a write that failed may be among them). None when that is not known: a write
    // that did not report its rows (a delete of the whole table), more than `limit` rows or
    // more than the connection remembers, or a commit by another connection.
    std::optional<QSet<qint64>> changedRowsSince(const QString& table, const SqlChangeMark& mark,
                                                 qsizetype limit);

private:
    friend class DatabaseWorker;
    friend class DatabaseConnection;
    explicit SqlSession(DatabaseWorker& worker) : worker_(worker) {}
    DatabaseWorker& worker_;
};

// Typed reads of a row's cells; a cell of another type is a corrupt row.
qint64 sqlInteger(const SqlValue& value, const char* column);
QString sqlText(const SqlValue& value, const char* column);
bool sqlIsNull(const SqlValue& value);

}  // namespace parlo
