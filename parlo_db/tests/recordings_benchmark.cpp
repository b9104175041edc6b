// Latency of the hot database paths of a dictation: one insert, and one insert followed by the
// delivery of the refreshed history list on the main thread, with 1,000 rows in the session.
// Run with `-median 25` (or more) to get the median of repeated runs.

#include "parlo_db/database/app_database.h"
#include "tamber_utils/testing/wait_for.h"

#include <QTemporaryDir>
#include <QTest>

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
        qsizetype lastSize = 0;
        int emissions = 0;
        auto subscription =
            dao.streamRecordings(session_).listen([&](const QList<Recording>& list) {
                lastSize = list.size();
                ++emissions;
            });
        QTRY_VERIFY(emissions > 0);
        QBENCHMARK {
            const qsizetype before = lastSize;
            tamber::testing::waitFor(dao.insertRecording(dictation(session_)));
            while (lastSize == before) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }
};

QTEST_GUILESS_MAIN(RecordingsBenchmark)
#include "recordings_benchmark.moc"
