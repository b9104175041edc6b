#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;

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

// What a job sees of the connection while it runs on the worker thread. Every value goes in
// as a bound parameter; the SQL texts are constants of the code.
class SqlSession {
public:
    // Runs a statement and returns all rows it yields (also for INSERT ... RETURNING).
    // When `writtenTable` is given and rows changed, watchers of that table are told.
    std::vector<SqlRow> query(const QString& sql, const std::vector<SqlValue>& arguments = {},
                              const QString& writtenTable = {});
    // Runs a statement that yields no rows; returns the number of rows it changed.
    int execute(const QString& sql, const std::vector<SqlValue>& arguments = {},
                const QString& writtenTable = {});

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
