#include "tamber_utils/testing/sqlite_tool.h"

#include <QProcess>
#include <QStandardPaths>

namespace tamber::testing {

QString runSqlite(const QString& file, const QString& command) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty()) {
        qFatal("the sqlite3 command-line tool is not installed (package sqlite3)");
    }
    QProcess process;
    process.start(tool, {QStringLiteral("-batch"), file, command});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qFatal("sqlite3 failed: %s", process.readAllStandardError().constData());
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace tamber::testing
