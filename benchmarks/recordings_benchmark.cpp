// Latency of the hot database paths of a dictation: one insert, and one insert followed by the
// delivery of the refreshed history list on the main thread, with 1,000 rows in the session.
// The peer, in the same run: the same insert and the same session query on raw SQLite, on a
// file of the same schema and rows, without threads or row objects.
// Run with `-median 25` (or more) to get the median of repeated runs.

#include "parlo_db/database/app_database.h"
#include "tamber_utils/testing/wait_for.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

using namespace parlo;
using namespace std::chrono_literals;

namespace {

RecordingsTableCompanion dictation(AppSessionId session) {
    return RecordingsTableCompanion::insert(
        CloudRecordingId(QStringLiteral("cloud")), session, QStringLiteral("whisper-large"),
        QStringLiteral("Sehr geehrte Damen und Herren, anbei der Befund vom heutigen Tag."),
        RecordingStatus::waiting, RecordingFileType::flac, 4321ms);
}

}  // namespace

class RecordingsBenchmark : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> database_;
    AppSessionId session_;

private Q_SLOTS:
    void init() {
        database_ = std::make_unique<AppDatabase>(
            DbUtils::openDatabaseFile(dir_.filePath(QStringLiteral("bench.sqlite"))));
        tamber::testing::waitFor(database_->recordingsDao().deleteAllRecordings());
        session_ = tamber::testing::waitFor(database_->appSessionsDao().insertAppSession()).id;
        for (int i = 0; i < 1000; ++i) {
            tamber::testing::waitFor(
                database_->recordingsDao().insertRecording(dictation(session_)));
        }
    }

    void cleanup() { database_.reset(); }

    void insertOne() {
        auto& dao = database_->recordingsDao();
        QBENCHMARK {
            tamber::testing::waitFor(dao.insertRecording(dictation(session_)));
        }
    }

    void insertAndDeliverHistoryList() {
        auto& dao = database_->recordingsDao();
        // Kept as a view keeps what it shows: the next change cannot reuse the list in place.
        QList<Recording> shown;
        int emissions = 0;
        auto subscription =
            dao.streamRecordings(session_).listen([&](const QList<Recording>& list) {
                shown = list;
                ++emissions;
            });
        QTRY_VERIFY(emissions > 0);
        QBENCHMARK {
            const qsizetype before = shown.size();
            tamber::testing::waitFor(dao.insertRecording(dictation(session_)));
            while (shown.size() == before) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }

    void rawSqliteInsertAndReadSession() {
        const QByteArray path = dir_.filePath(QStringLiteral("bench.sqlite")).toUtf8();
        database_.reset();  // the file stays, with its 1,000 rows
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
        // The file is already in WAL mode; commit as the application's connection does, or the
        // peer pays a disk flush per insert that the application does not.
        QCOMPARE(sqlite3_exec(db, "PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* select = nullptr;
        QCOMPARE(sqlite3_prepare_v2(
                     db,
                     "INSERT INTO recordings (id, cloud_recording_id, session_id, model, "
                     "generated_text, edited_text, status, file_type, duration) "
                     "VALUES (?, 'cloud', ?, 'whisper-large', 'Sehr geehrte Damen und Herren, "
                     "anbei der Befund vom heutigen Tag.', NULL, 'waiting', 'flac', 4321);",
                     -1, &insert, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_prepare_v2(db,
                                    "SELECT id, cloud_recording_id, session_id, model, "
                                    "generated_text, edited_text, status, file_type, duration, "
                                    "created_at, updated_at FROM recordings WHERE session_id = ? "
                                    "ORDER BY created_at ASC, rowid ASC;",
                                    -1, &select, nullptr),
                 SQLITE_OK);
        qint64 rows = 0;
        QBENCHMARK {
            const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, session_.id());
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_bind_int64(select, 1, session_.id());
            while (sqlite3_step(select) == SQLITE_ROW) {
                rows += sqlite3_column_bytes(select, 4);
            }
            sqlite3_reset(select);
        }
        QVERIFY(rows > 0);
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
};

QTEST_GUILESS_MAIN(RecordingsBenchmark)
#include "recordings_benchmark.moc"
