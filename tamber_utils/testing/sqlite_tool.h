#pragma once

#include <QString>

namespace tamber::testing {

// Runs the sqlite3 command-line tool on the database `file` and returns what it prints, so that
// tests read a database the way any other program would. A missing tool or a failing command
// ends the test program with the tool's message.
QString runSqlite(const QString& file, const QString& command);

}  // namespace tamber::testing
