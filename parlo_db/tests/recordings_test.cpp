#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/testing/sqlite_tool.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace parlo;
using namespace std::chrono_literals;
using tamber::testing::runSqlite;

namespace {

const char* const kChildEnv = "PARLO_DB_TEST_KILLED_WRITER";

template <typename T>
QString errorOf(QCoro::Task<T>&& task) {
    try {
        tamber::testing::waitFor(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Collects what a stream delivers.
template <typename T>
struct Collected {
    std::vector<T> values;
    tamber::Subscription subscription;

    void listen(const tamber::Stream<T>& stream) {
        subscription = stream.listen([this](const T& value) { values.push_back(value); });
    }
};

QStringList ids(const QList<Recording>& recordings) {
    QStringList out;
    for (const auto& recording : recordings) {
        out << recording.id.id();
    }
    return out;
}

RecordingsTableCompanion dictation(AppSessionId session, const QString& text,
                                   Value<RecordingId> id = {}) {
    return RecordingsTableCompanion::insert(
        CloudRecordingId(QStringLiteral("cloud-") + text), session, QStringLiteral("whisper-large"),
        text, RecordingStatus::waiting, RecordingFileType::flac, 1500ms, std::move(id));
}

// A database file in its own temporary folder.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("app_db_v1.sqlite"));
    AppDatabase database{DbUtils::openDatabaseFile(path)};

    RecordingsDao& recordings() { return database.recordingsDao(); }
    AppSession newSession() {
        return tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
    }
};

}  // namespace

class RecordingsDatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void schemaIsCreatedExactlyAndVersioned() {
        Fixture f;
        QCOMPARE(tamber::testing::waitFor(f.database.open()), 1);

        const QString expected = QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"app_sessions\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
            "AUTOINCREMENT, \"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', "
            "CURRENT_TIMESTAMP) AS INTEGER)), \"updated_at\" INTEGER NOT NULL DEFAULT "
            "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)));\n"
            "CREATE TABLE sqlite_sequence(name,seq);\n"
            "CREATE TABLE IF NOT EXISTS \"recordings\" (\"id\" TEXT NOT NULL, "
            "\"cloud_recording_id\" TEXT NOT NULL, \"session_id\" INTEGER NOT NULL REFERENCES "
            "app_sessions (id), \"model\" TEXT NOT NULL, \"generated_text\" TEXT NOT NULL, "
            "\"edited_text\" TEXT NULL, \"status\" TEXT NOT NULL, \"file_type\" TEXT NOT NULL, "
            "\"duration\" INTEGER NOT NULL, \"created_at\" INTEGER NOT NULL DEFAULT "
            "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), \"updated_at\" INTEGER NOT "
            "NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), PRIMARY KEY "
            "(\"id\"));\n"
            "CREATE INDEX recordings_idx ON recordings (id);\n"
            "CREATE INDEX app_sessions_idx ON app_sessions (id);\n"
            "CREATE INDEX recordings_session_created_at_idx ON recordings (session_id, "
            "created_at);\n");
        QCOMPARE(runSqlite(f.path, QStringLiteral(".schema")), expected);
        QCOMPARE(runSqlite(f.path, QStringLiteral("PRAGMA user_version;")), QStringLiteral("1\n"));
        QCOMPARE(runSqlite(f.path, QStringLiteral("PRAGMA foreign_key_list(recordings);")),
                 QStringLiteral("0|0|app_sessions|session_id|id|NO ACTION|NO ACTION|NONE\n"));

        // Creation order and column details, read through the application's own connection.
        std::function<QStringList(SqlSession&)> inspect = [](SqlSession& session) {
            QStringList out;
            for (const auto& row : session.query(QStringLiteral(
                     "SELECT type, name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY "
                     "rowid;"))) {
                out << sqlText(row[0], "type") + QLatin1Char(' ') + sqlText(row[1], "name");
            }
            for (const char* table : {"app_sessions", "recordings"}) {
                for (const auto& row : session.query(
                         QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                        "pragma_table_info(?);"),
                         {QString::fromLatin1(table)})) {
                    out << QStringLiteral("%1.%2 %3 notnull=%4 default=%5 pk=%6")
                               .arg(QLatin1String(table), sqlText(row[0], "name"),
                                    sqlText(row[1], "type"))
                               .arg(sqlInteger(row[2], "notnull"))
                               .arg(sqlIsNull(row[3]) ? QStringLiteral("-")
                                                      : sqlText(row[3], "dflt_value"))
                               .arg(sqlInteger(row[4], "pk"));
                }
            }
            const auto fk = session.query(QStringLiteral("PRAGMA foreign_keys;"));
            out << QStringLiteral("foreign_keys=%1").arg(sqlInteger(fk.at(0).at(0), "fk"));
            return out;
        };
        const QString now = QStringLiteral("CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)");
        const QStringList expectedDetails = {
            QStringLiteral("table app_sessions"),
            QStringLiteral("table sqlite_sequence"),
            QStringLiteral("table recordings"),
            QStringLiteral("index recordings_idx"),
            QStringLiteral("index app_sessions_idx"),
            QStringLiteral("index recordings_session_created_at_idx"),
            QStringLiteral("app_sessions.id INTEGER notnull=1 default=- pk=1"),
            QStringLiteral("app_sessions.created_at INTEGER notnull=1 default=%1 pk=0").arg(now),
            QStringLiteral("app_sessions.updated_at INTEGER notnull=1 default=%1 pk=0").arg(now),
            QStringLiteral("recordings.id TEXT notnull=1 default=- pk=1"),
            QStringLiteral("recordings.cloud_recording_id TEXT notnull=1 default=- pk=0"),
            QStringLiteral("recordings.session_id INTEGER notnull=1 default=- pk=0"),
            QStringLiteral("recordings.model TEXT notnull=1 default=- pk=0"),
            QStringLiteral("recordings.generated_text TEXT notnull=1 default=- pk=0"),
            QStringLiteral("recordings.edited_text TEXT notnull=0 default=- pk=0"),
            QStringLiteral("recordings.status TEXT notnull=1 default=- pk=0"),
            QStringLiteral("recordings.file_type TEXT notnull=1 default=- pk=0"),
            QStringLiteral("recordings.duration INTEGER notnull=1 default=- pk=0"),
            QStringLiteral("recordings.created_at INTEGER notnull=1 default=%1 pk=0").arg(now),
            QStringLiteral("recordings.updated_at INTEGER notnull=1 default=%1 pk=0").arg(now),
            QStringLiteral("foreign_keys=1"),
        };
        QCOMPARE(tamber::testing::waitFor(f.database.connection()->run(std::move(inspect))),
                 expectedDetails);

        // Reopening an existing file keeps it as it is.
        const QByteArray before = fileDigest(f.path);
        AppDatabase again(DbUtils::openDatabaseFile(f.path));
        QCOMPARE(tamber::testing::waitFor(again.open()), 1);
        QCOMPARE(fileDigest(f.path), before);
    }

    void fileWithoutQueryIndexGainsItOnOpen() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app_db_v1.sqlite"));
        {
            AppDatabase database(DbUtils::openDatabaseFile(path));
            const AppSession session =
                tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
            tamber::testing::waitFor(database.recordingsDao().insertRecording(
                dictation(session.id, QStringLiteral("alt"))));
        }
        // As a build without the index left it.
        runSqlite(path, QStringLiteral("DROP INDEX recordings_session_created_at_idx;"));
        const QString sessionList = QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT id FROM recordings WHERE session_id = 1 "
            "ORDER BY created_at ASC, rowid ASC;");
        QVERIFY(runSqlite(path, sessionList).contains(QStringLiteral("TEMP B-TREE")));

        AppDatabase database(DbUtils::openDatabaseFile(path));
        QCOMPARE(tamber::testing::waitFor(database.open()), 1);
        QCOMPARE(runSqlite(path, QStringLiteral("SELECT name FROM sqlite_master WHERE name = "
                                                "'recordings_session_created_at_idx';")),
                 QStringLiteral("recordings_session_created_at_idx\n"));
        const QString plan = runSqlite(path, sessionList);
        QVERIFY2(plan.contains(QStringLiteral("USING INDEX recordings_session_created_at_idx")),
                 qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
        QCOMPARE(runSqlite(path, QStringLiteral("SELECT generated_text FROM recordings;")),
                 QStringLiteral("alt\n"));
        QCOMPARE(runSqlite(path, QStringLiteral("PRAGMA integrity_check;")),
                 QStringLiteral("ok\n"));
    }

    void signedInStartAddsSessionWithCurrentTimes() {
        Fixture f;
        const AppSession first = f.newSession();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const AppSession second = f.newSession();
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        QCOMPARE(first.id, AppSessionId(1));
        QCOMPARE(second.id, AppSessionId(2));
        QVERIFY(second.createdAt.toSecsSinceEpoch() >= before);
        QVERIFY(second.createdAt.toSecsSinceEpoch() <= after);
        QCOMPARE(second.updatedAt, second.createdAt);
        QCOMPARE(second.createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(runSqlite(f.path, QStringLiteral("SELECT count(*), typeof(created_at) FROM "
                                                  "app_sessions WHERE id = 2;")),
                 QStringLiteral("1|integer\n"));
    }

    void insertWithoutIdGetsFreshUuidAndStoredRow() {
        Fixture f;
        const AppSession session = f.newSession();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Recording inserted = tamber::testing::waitFor(
            f.recordings().insertRecording(dictation(session.id, QStringLiteral("Hallo"))));
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        QCOMPARE(inserted.id.id().size(), 36);
        const QUuid uuid(inserted.id.id());
        QVERIFY(!uuid.isNull());
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(inserted.cloudRecordingId, CloudRecordingId(QStringLiteral("cloud-Hallo")));
        QCOMPARE(inserted.sessionId, session.id);
        QCOMPARE(inserted.model, QStringLiteral("whisper-large"));
        QCOMPARE(inserted.generatedText, QStringLiteral("Hallo"));
        QCOMPARE(inserted.editedText, std::nullopt);
        QCOMPARE(inserted.status, RecordingStatus::waiting);
        QCOMPARE(inserted.fileType, RecordingFileType::flac);
        QCOMPARE(inserted.duration, RecordingDuration(1500ms));
        QVERIFY(inserted.createdAt.toSecsSinceEpoch() >= before);
        QVERIFY(inserted.createdAt.toSecsSinceEpoch() <= after);
        QCOMPARE(inserted.updatedAt, inserted.createdAt);

        QCOMPARE(tamber::testing::waitFor(f.recordings().getRecording(inserted.id)), inserted);
        QCOMPARE(tamber::testing::waitFor(f.recordings().getRecording(RecordingId::generate())),
                 std::nullopt);

        const Recording second = tamber::testing::waitFor(
            f.recordings().insertRecording(dictation(session.id, QStringLiteral("Zwei"))));
        QVERIFY(second.id != inserted.id);
        QCOMPARE(runSqlite(f.path, QStringLiteral("SELECT status, file_type, duration FROM "
                                                  "recordings WHERE id = '%1';")
                                       .arg(inserted.id.id())),
                 QStringLiteral("waiting|flac|1500\n"));
    }

    void constraintViolationsReachTheCaller_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate id") << 0 << QStringLiteral("UNIQUE constraint failed");
        QTest::newRow("unknown session") << 1 << QStringLiteral("FOREIGN KEY constraint failed");
        QTest::newRow("missing model") << 2
                                       << QStringLiteral(
                                              "NOT NULL constraint failed: "
                                              "recordings.model");
    }
    void constraintViolationsReachTheCaller() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        Fixture f;
        const AppSession session = f.newSession();
        const RecordingId id(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        tamber::testing::waitFor(
            f.recordings().insertRecording(dictation(session.id, QStringLiteral("a"), id)));

        RecordingsTableCompanion bad;
        if (kind == 0) {
            bad = dictation(session.id, QStringLiteral("b"), id);
        } else if (kind == 1) {
            bad = dictation(AppSessionId(999), QStringLiteral("b"));
        } else {
            bad = dictation(session.id, QStringLiteral("b"));
            bad.model = Value<QString>::absent();
        }
        const QString error = errorOf(f.recordings().insertRecording(bad));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(runSqlite(f.path, QStringLiteral("SELECT generated_text FROM recordings;")),
                 QStringLiteral("a\n"));
    }

    void updateOfEditedTextKeepsTheRest() {
        Fixture f;
        const AppSession session = f.newSession();
        auto companion = dictation(session.id, QStringLiteral("Roh"));
        const QDateTime anHourAgo =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
        companion.createdAt = anHourAgo;
        companion.updatedAt = anHourAgo;
        const Recording inserted =
            tamber::testing::waitFor(f.recordings().insertRecording(companion));
        QCOMPARE(inserted.updatedAt, anHourAgo);

        RecordingsTableCompanion edit;
        edit.id = inserted.id;
        edit.editedText = std::optional<QString>(QStringLiteral("Bearbeitet"));
        edit.createdAt = QDateTime::currentDateTime();  // never written by an update
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(tamber::testing::waitFor(f.recordings().updateRecording(edit)), 1);

        const Recording edited =
            *tamber::testing::waitFor(f.recordings().getRecording(inserted.id));
        QCOMPARE(edited.editedText, std::optional<QString>(QStringLiteral("Bearbeitet")));
        QCOMPARE(edited.generatedText, inserted.generatedText);
        QCOMPARE(edited.status, inserted.status);
        QCOMPARE(edited.duration, inserted.duration);
        QCOMPARE(edited.cloudRecordingId, inserted.cloudRecordingId);
        QCOMPARE(edited.createdAt, anHourAgo);
        QVERIFY(edited.updatedAt.toSecsSinceEpoch() >= before);

        // A present null clears the edit; submitting replaces the cloud id and status.
        RecordingsTableCompanion submit;
        submit.id = inserted.id;
        submit.editedText = std::optional<QString>();
        submit.cloudRecordingId = CloudRecordingId(QStringLiteral("training-42"));
        submit.status = RecordingStatus::submitted;
        QCOMPARE(tamber::testing::waitFor(f.recordings().updateRecording(submit)), 1);
        const Recording submitted =
            *tamber::testing::waitFor(f.recordings().getRecording(inserted.id));
        QCOMPARE(submitted.editedText, std::nullopt);
        QCOMPARE(submitted.cloudRecordingId, CloudRecordingId(QStringLiteral("training-42")));
        QCOMPARE(submitted.status, RecordingStatus::submitted);
        QCOMPARE(runSqlite(f.path, QStringLiteral("SELECT typeof(edited_text) FROM recordings;")),
                 QStringLiteral("null\n"));
    }

    void missingRowsAndMissingIdSlot() {
        Fixture f;
        f.newSession();
        RecordingsTableCompanion unknown;
        unknown.id = RecordingId::generate();
        unknown.model = QStringLiteral("x");
        QCOMPARE(tamber::testing::waitFor(f.recordings().updateRecording(unknown)), 0);
        QCOMPARE(tamber::testing::waitFor(f.recordings().deleteRecording(unknown)), 0);
        QCOMPARE(tamber::testing::waitFor(f.recordings().deleteAllRecordings()), 0);

        RecordingsTableCompanion withoutId;
        withoutId.model = QStringLiteral("x");
        QVERIFY(errorOf(f.recordings().updateRecording(withoutId)).contains(QStringLiteral("id")));
        QVERIFY(errorOf(f.recordings().deleteRecording(withoutId)).contains(QStringLiteral("id")));
    }

    void durationIsStoredAsWholeMilliseconds_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<qint64>("storedMillis");
        QTest::newRow("1234.9 ms") << qint64(1234900) << qint64(1234);
        QTest::newRow("0.999 ms") << qint64(999) << qint64(0);
        QTest::newRow("exact") << qint64(60000000) << qint64(60000);
        QTest::newRow("an hour and a bit") << qint64(3600000999) << qint64(3600000);
    }
    void durationIsStoredAsWholeMilliseconds() {
        QFETCH(qint64, micros);
        QFETCH(qint64, storedMillis);
        Fixture f;
        auto companion = dictation(f.newSession().id, QStringLiteral("t"));
        companion.duration = RecordingDuration(micros);
        const Recording inserted =
            tamber::testing::waitFor(f.recordings().insertRecording(companion));
        QCOMPARE(inserted.duration, RecordingDuration(std::chrono::milliseconds(storedMillis)));
        QCOMPARE(runSqlite(f.path, QStringLiteral("SELECT duration, typeof(duration) FROM "
                                                  "recordings;")),
                 QStringLiteral("%1|integer\n").arg(storedMillis));
    }

    void awkwardTextsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QStringLiteral("Er sagte \"Hallo\" und 'tsch\u00fcss' `x`");
        QTest::newRow("injection")
            << QStringLiteral("x'); DROP TABLE recordings; -- ; SELECT * FROM app_sessions;");
        QTest::newRow("umlauts and emoji") << QStringLiteral("Gr\u00fc\u00dfe \u2013 \U0001F600");
        QTest::newRow("empty") << QString();
        QTest::newRow("newlines and tabs") << QStringLiteral("eins\nzwei\r\n\tdrei");
        QTest::newRow("placeholder marks") << QStringLiteral("? ?1 :name @x $y %s");
        QTest::newRow("embedded nul") << QString::fromUtf16(u"a\u0000b", 3);
    }
    void awkwardTextsRoundTrip() {
        QFETCH(QString, text);
        Fixture f;
        const AppSession session = f.newSession();
        auto companion = RecordingsTableCompanion::insert(
            CloudRecordingId(text), session.id, text, text, RecordingStatus::waiting,
            RecordingFileType::flac, 1ms, RecordingId(QStringLiteral("id-") + text));
        companion.editedText = std::optional<QString>(text);
        const Recording inserted =
            tamber::testing::waitFor(f.recordings().insertRecording(companion));
        QCOMPARE(inserted.id.id(), QStringLiteral("id-") + text);
        QCOMPARE(inserted.cloudRecordingId.cloudRecordingId(), text);
        QCOMPARE(inserted.model, text);
        QCOMPARE(inserted.generatedText, text);
        QCOMPARE(inserted.editedText, std::optional<QString>(text));
        QCOMPARE(tamber::testing::waitFor(f.recordings().getRecording(inserted.id)), inserted);

        RecordingsTableCompanion edit;
        edit.id = inserted.id;
        edit.editedText = std::optional<QString>(text + text);
        QCOMPARE(tamber::testing::waitFor(f.recordings().updateRecording(edit)), 1);
        QCOMPARE(tamber::testing::waitFor(f.recordings().getRecording(inserted.id))->editedText,
                 std::optional<QString>(text + text));
        QCOMPARE(runSqlite(f.path, QStringLiteral("SELECT count(*) FROM recordings;")),
                 QStringLiteral("1\n"));
        QCOMPARE(tamber::testing::waitFor(f.recordings().deleteRecording(edit)), 1);
    }

    void streamRecordingsFollowsChangesOfItsSession() {
        Fixture f;
        const AppSession current = f.newSession();
        const AppSession other = f.newSession();
        Collected<QList<Recording>> seen;
        seen.listen(f.recordings().streamRecordings(current.id));
        QTRY_COMPARE(seen.values.size(), size_t(1));
        QCOMPARE(seen.values.back(), QList<Recording>());

        const Recording a = tamber::testing::waitFor(
            f.recordings().insertRecording(dictation(current.id, QStringLiteral("a"))));
        QTRY_COMPARE(ids(seen.values.back()), QStringList{a.id.id()});

        auto laterCompanion = dictation(current.id, QStringLiteral("b"));
        laterCompanion.createdAt =
            QDateTime::fromSecsSinceEpoch(a.createdAt.toSecsSinceEpoch() + 5);
        const Recording b =
            tamber::testing::waitFor(f.recordings().insertRecording(laterCompanion));
        QTRY_COMPARE(ids(seen.values.back()), (QStringList{a.id.id(), b.id.id()}));

        const size_t beforeOther = seen.values.size();
        tamber::testing::waitFor(
            f.recordings().insertRecording(dictation(other.id, QStringLiteral("fremd"))));
        QTRY_VERIFY(seen.values.size() > beforeOther);  // the table changed: re-run

        RecordingsTableCompanion edit;
        edit.id = a.id;
        edit.editedText = std::optional<QString>(QStringLiteral("neu"));
        tamber::testing::waitFor(f.recordings().updateRecording(edit));
        QTRY_COMPARE(seen.values.back().value(0).editedText,
                     std::optional<QString>(QStringLiteral("neu")));

        tamber::testing::waitFor(f.recordings().deleteRecording(edit));
        QTRY_COMPARE(ids(seen.values.back()), QStringList{b.id.id()});

        QCOMPARE(tamber::testing::waitFor(f.recordings().deleteAllRecordings()), 2);
        QTRY_COMPARE(seen.values.back(), QList<Recording>());

        for (const auto& list : seen.values) {
            for (const auto& recording : list) {
                QCOMPARE(recording.sessionId, current.id);
            }
        }
    }

    // A watched list that applies only the changed rows must deliver, after every kind of
    // write, exactly the list that a new subscription reads in full.
    void streamRecordingsAfterEachWriteEqualsAFullRead() {
        Fixture f;
        auto& dao = f.recordings();
        const AppSessionId current = f.newSession().id;
        const AppSessionId other = f.newSession().id;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto at = [&](const QString& text, qint64 secondsAgo, AppSessionId session) {
            auto companion = dictation(session, text);
            companion.createdAt = QDateTime::fromSecsSinceEpoch(now - secondsAgo);
            return companion;
        };
        const auto insert = [&](const RecordingsTableCompanion& companion) {
            return tamber::testing::waitFor(dao.insertRecording(companion)).id;
        };
        const auto sql = [&](const QString& statement, std::vector<SqlValue> values) {
            std::function<int(SqlSession&)> job = [statement, values](SqlSession& session) {
                return session.execute(statement, values, QStringLiteral("recordings"));
            };
            return tamber::testing::waitFor(f.database.connection()->run(std::move(job)));
        };
        const auto edit = [](const RecordingId& id) {
            RecordingsTableCompanion companion;
            companion.id = id;
            return companion;
        };
        // Some rows before the list is watched.
        for (int i = 0; i < 5; ++i) {
            insert(at(QStringLiteral("vorher %1").arg(i), 50 - i % 2, current));
        }
        insert(at(QStringLiteral("fremd"), 45, other));

        Collected<QList<Recording>> watched;
        watched.listen(dao.streamRecordings(current));
        QTRY_COMPARE(watched.values.size(), size_t(1));

        const auto matchesFullRead = [&](const char* step) {
            QList<Recording> full;
            QVERIFY2(tamber::testing::waitUntil(dao.streamRecordings(current),
                                                [&full](const QList<Recording>& list) {
                                                    full = list;
                                                    return true;
                                                }),
                     step);
            // The order also as the sqlite3 tool sees it.
            const QString stored = runSqlite(
                f.path, QStringLiteral("SELECT id FROM recordings WHERE session_id = %1 ORDER "
                                       "BY created_at, rowid;")
                            .arg(current.id()));
            QCOMPARE(ids(full).join(QLatin1Char('\n')) + (full.isEmpty() ? "" : "\n"), stored);
            // The watched list may still have a follow-up read in flight.
            QTRY_VERIFY2_WITH_TIMEOUT(watched.values.back() == full, step, 2000);
            QCOMPARE(watched.values.back(), full);
        };
        matchesFullRead("subscribing");

        const RecordingId newest = insert(at(QStringLiteral("neu"), 0, current));
        matchesFullRead("an insert at the end");
        const RecordingId middle = insert(at(QStringLiteral("mitte"), 49, current));
        matchesFullRead("an insert between rows of the same second");
        const RecordingId first = insert(at(QStringLiteral("alt"), 3600, current));
        matchesFullRead("an insert at the start");
        insert(at(QStringLiteral("fremd 2"), 1, other));
        matchesFullRead("an insert into another session");

        auto text = edit(middle);
        text.editedText = std::optional<QString>(QStringLiteral("bearbeitet"));
        tamber::testing::waitFor(dao.updateRecording(text));
        matchesFullRead("a text edit");
        auto status = edit(first);
        status.status = RecordingStatus::submitted;
        tamber::testing::waitFor(dao.updateRecording(status));
        matchesFullRead("a status change");

        tamber::testing::waitFor(dao.deleteRecording(edit(middle)));
        matchesFullRead("a delete");

        // Several writes while a read may be running: folded into one follow-up read.
        auto folded = edit(newest);
        folded.editedText = std::optional<QString>(QStringLiteral("zusammen"));
        auto a = dao.insertRecording(at(QStringLiteral("schnell"), 2, current));
        auto b = dao.updateRecording(folded);
        auto c = dao.deleteRecording(edit(first));
        tamber::testing::waitFor(std::move(a));
        tamber::testing::waitFor(std::move(b));
        tamber::testing::waitFor(std::move(c));
        matchesFullRead("an insert, an update and a delete at once");

        sql(QStringLiteral("UPDATE recordings SET status = 'cancelled' WHERE session_id = ?;"),
            {current.id()});
        matchesFullRead("an update of many rows");
        sql(QStringLiteral("UPDATE recordings SET session_id = ? WHERE session_id = ?;"),
            {current.id(), other.id()});
        matchesFullRead("rows moved in from another session");
        // The replaced row is deleted without being reported; the new one has another rowid.
        sql(QStringLiteral(
                "INSERT OR REPLACE INTO recordings (id, cloud_recording_id, session_id, model, "
                "generated_text, status, file_type, duration, created_at) VALUES (?, 'c', ?, "
                "'m', 'ersetzt', 'waiting', 'flac', 1, ?);"),
            {newest.id(), current.id(), now - 40});
        matchesFullRead("a row replaced");
        runSqlite(f.path, QStringLiteral("UPDATE recordings SET generated_text = 'von aussen' "
                                         "WHERE id = '%1';")
                              .arg(newest.id()));
        insert(at(QStringLiteral("danach"), 5, current));
        matchesFullRead("a write by another program, then one of ours");

        QVERIFY(tamber::testing::waitFor(dao.deleteAllRecordings()) > 0);
        matchesFullRead("deleting all");
        insert(at(QStringLiteral("danach"), 0, current));
        insert(at(QStringLiteral("danach davor"), 10, current));
        matchesFullRead("inserts after deleting all");
        QCOMPARE(watched.values.back().size(), 2);
    }

    void changedRowsAreKnownUntilAWriteHidesThem() {
        Fixture f;
        std::function<QStringList(SqlSession&)> job = [](SqlSession& session) {
            const QString scratch = QStringLiteral("scratch");
            QStringList out;
            const auto since = [&](const SqlChangeMark& mark, qsizetype limit) {
                const auto rows = session.changedRowsSince(scratch, mark, limit);
                if (!rows) {
                    return QStringLiteral("unknown");
                }
                QList<qint64> sorted(rows->begin(), rows->end());
                std::sort(sorted.begin(), sorted.end());
                QStringList numbers;
                for (const qint64 rowid : sorted) {
                    numbers << QString::number(rowid);
                }
                return numbers.join(QLatin1Char(' '));
            };
            // A table without foreign keys, so that deleting all of it takes SQLite's shortcut.
            session.execute(QStringLiteral("CREATE TEMP TABLE scratch (x INTEGER);"));
            SqlChangeMark mark = session.changeMark();
            session.execute(QStringLiteral("INSERT INTO scratch (x) VALUES (1), (2), (3);"), {},
                            scratch);
            out << since(mark, 64) << since(mark, 2);
            mark = session.changeMark();
            session.execute(QStringLiteral("UPDATE scratch SET x = 5 WHERE rowid = 2;"), {},
                            scratch);
            session.execute(QStringLiteral("DELETE FROM scratch WHERE rowid = 3;"), {}, scratch);
            out << since(mark, 64);
            const auto recordings =
                session.changedRowsSince(QStringLiteral("recordings"), mark, 64);
            out << (recordings ? QString::number(recordings->size()) : QStringLiteral("unknown"));
            mark = session.changeMark();
            session.execute(QStringLiteral("DELETE FROM scratch;"), {}, scratch);
            out << since(mark, 64);
            return out;
        };
        QCOMPARE(
            tamber::testing::waitFor(f.database.connection()->run(std::move(job))),
            (QStringList{QStringLiteral("1 2 3"), QStringLiteral("unknown"), QStringLiteral("2 3"),
                         QStringLiteral("0"), QStringLiteral("unknown")}));
    }

    void streamRecordingsWithoutSessionListsAllOldestFirst() {
        Fixture f;
        const AppSession one = f.newSession();
        const AppSession two = f.newSession();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            auto companion = dictation(i % 2 ? one.id : two.id, QString::number(i));
            companion.createdAt = QDateTime::fromSecsSinceEpoch(now - 10 * i);
            expected.prepend(
                tamber::testing::waitFor(f.recordings().insertRecording(companion)).id.id());
        }
        Collected<QList<Recording>> all;
        all.listen(f.recordings().streamRecordings());
        QTRY_COMPARE(all.values.size(), size_t(1));
        QCOMPARE(ids(all.values.front()), expected);
    }

    void streamRecordingEmitsNullAfterDelete() {
        Fixture f;
        const AppSession session = f.newSession();
        const Recording recording = tamber::testing::waitFor(
            f.recordings().insertRecording(dictation(session.id, QStringLiteral("x"))));

        Collected<std::optional<Recording>> seen;
        seen.listen(f.recordings().streamRecording(recording.id));
        Collected<std::optional<Recording>> missing;
        missing.listen(f.recordings().streamRecording(RecordingId::generate()));
        QTRY_COMPARE(seen.values.size(), size_t(1));
        QCOMPARE(seen.values.front(), std::optional<Recording>(recording));
        QTRY_COMPARE(missing.values.size(), size_t(1));
        QCOMPARE(missing.values.front(), std::nullopt);

        RecordingsTableCompanion edit;
        edit.id = recording.id;
        edit.editedText = std::optional<QString>(QStringLiteral("y"));
        tamber::testing::waitFor(f.recordings().updateRecording(edit));
        QTRY_VERIFY(seen.values.back() && seen.values.back()->editedText == QStringLiteral("y"));

        QCOMPARE(tamber::testing::waitFor(f.recordings().deleteRecording(edit)), 1);
        QTRY_COMPARE(seen.values.back(), std::nullopt);

        // A cancelled subscription receives nothing more.
        seen.subscription.cancel();
        const size_t count = seen.values.size();
        tamber::testing::waitFor(f.recordings().insertRecording(
            dictation(session.id, QStringLiteral("x"), recording.id)));
        QTRY_VERIFY(missing.values.size() >= 3);
        QCOMPARE(seen.values.size(), count);
    }

    void brokenFilesFailToOpenAndStayUntouched_data() {
        QTest::addColumn<QByteArray>("sqliteScript");
        QTest::addColumn<QByteArray>("plainContent");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a database")
            << QByteArray() << QByteArray("Dies ist keine Datenbank.\n").repeated(200)
            << QStringLiteral("file is not a database");
        QTest::newRow("schema version 2")
            << QByteArray("PRAGMA user_version = 2; CREATE TABLE recordings (id TEXT);")
            << QByteArray() << QStringLiteral("schema version 2");
        QTest::newRow("foreign tables without version")
            << QByteArray("CREATE TABLE notes (id INTEGER);") << QByteArray()
            << QStringLiteral("already contains tables");
    }
    void brokenFilesFailToOpenAndStayUntouched() {
        QFETCH(QByteArray, sqliteScript);
        QFETCH(QByteArray, plainContent);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app_db_v1.sqlite"));
        if (sqliteScript.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(plainContent);
        } else {
            runSqlite(path, QString::fromUtf8(sqliteScript));
        }
        const QByteArray digest = fileDigest(path);
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files);

        AppDatabase database(DbUtils::openDatabaseFile(path));
        const QString openError = errorOf(database.open());
        QVERIFY2(openError.contains(message), qPrintable(openError));
        QVERIFY2(openError.contains(path), qPrintable(openError));
        const QString insertError = errorOf(database.appSessionsDao().insertAppSession());
        QVERIFY2(insertError.contains(message), qPrintable(insertError));

        QCOMPARE(fileDigest(path), digest);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), entries);
    }

    void openAppDatabaseUsesDocumentsAndParloTemporaryFolder() {
        // main() pointed HOME and TMPDIR at a private folder before anything else ran.
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(documents.startsWith(qEnvironmentVariable("HOME")), qPrintable(documents));
        AppDatabase database(DbUtils::openAppDatabase(QStringLiteral("app_db_v1")));
        QCOMPARE(database.connection()->filePath(),
                 QDir(documents).filePath(QStringLiteral("app_db_v1.sqlite")));
        QCOMPARE(tamber::testing::waitFor(database.open()), 1);
        QVERIFY(QFileInfo(QDir(documents).filePath(QStringLiteral("app_db_v1.sqlite"))).isFile());

        const QString temporary = QDir::toNativeSeparators(
            QDir(qEnvironmentVariable("TMPDIR")).filePath(QStringLiteral("Parlo")));
        QCOMPARE(DbUtils::sqliteTemporaryDirectory(), temporary);
        QVERIFY(QFileInfo(temporary).isDir());
        QVERIFY(sqlite3_temp_directory != nullptr);
        QCOMPARE(QString::fromUtf8(sqlite3_temp_directory), temporary);
    }

    void completedInsertSurvivesKilledProcess() {
#ifndef Q_OS_UNIX
        QSKIP("needs POSIX signals");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app_db_v1.sqlite"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildEnv), path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString id = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(id.size(), 36);
        QCOMPARE(runSqlite(path, QStringLiteral("SELECT generated_text FROM recordings WHERE id "
                                                "= '%1';")
                                     .arg(id)),
                 QStringLiteral("Diktat vor dem Absturz\n"));
        QCOMPARE(runSqlite(path, QStringLiteral("PRAGMA integrity_check;")),
                 QStringLiteral("ok\n"));
    }
};

class RecordingRecordsTest : public QObject {
    Q_OBJECT

private:
    static Recording sample() {
        Recording recording;
        recording.id = RecordingId(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        recording.cloudRecordingId = CloudRecordingId(QStringLiteral("c-1"));
        recording.sessionId = AppSessionId(7);
        recording.model = QStringLiteral("m");
        recording.generatedText = QStringLiteral("Hallo \"Welt\"");
        recording.status = RecordingStatus::cancelled;
        recording.fileType = RecordingFileType::aacLc;
        recording.duration = 1234ms;
        recording.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::LocalTime);
        recording.updatedAt = QDateTime::fromSecsSinceEpoch(1700000060, Qt::LocalTime);
        return recording;
    }

private Q_SLOTS:
    void valueTypes() {
        QCOMPARE(AppSessionId(5).toString(), QStringLiteral("AppSessionId{id: 5}"));
        QCOMPARE(AppSessionId(5), AppSessionId(5));
        QVERIFY(AppSessionId(5) != AppSessionId(6));
        QCOMPARE(qHash(RecordingId(QStringLiteral("a"))), qHash(RecordingId(QStringLiteral("a"))));
        QCOMPARE(toName(RecordingFileType::aacLc), QStringLiteral("aacLc"));
        QCOMPARE(recordingStatusFromName(QStringLiteral("submitted")), RecordingStatus::submitted);
        QCOMPARE(recordingStatusFromName(QStringLiteral("Submitted")), std::nullopt);
        QCOMPARE(recordingFileTypeFromName(QStringLiteral("flac")), RecordingFileType::flac);
    }

    void recordEqualityHashTextAndJson() {
        const Recording recording = sample();
        Recording copy = recording;
        QCOMPARE(copy, recording);
        QCOMPARE(qHash(copy), qHash(recording));
        copy.editedText = QString();
        QVERIFY(copy != recording);  // an empty edit is not "not edited"

        const QString created =
            recording.createdAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QString updated =
            recording.updatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QCOMPARE(
            recording.toString(),
            QStringLiteral("Recording(id: RecordingId{id: 0f8fad5b-d9cb-469f-a165-70867728950e}, "
                           "cloudRecordingId: CloudRecordingId{cloudRecordingId: c-1}, "
                           "sessionId: AppSessionId{id: 7}, model: m, generatedText: Hallo "
                           "\"Welt\", editedText: null, status: cancelled, fileType: aacLc, "
                           "duration: 0:00:01.234000, createdAt: ") +
                created + QStringLiteral(", updatedAt: ") + updated + QLatin1Char(')'));

        QCOMPARE(
            recording.toJson().toJsonText(),
            QStringLiteral("{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
                           "\"cloud_recording_id\":\"c-1\",\"session_id\":7,\"model\":\"m\","
                           "\"generated_text\":\"Hallo \\\"Welt\\\"\",\"edited_text\":null,"
                           "\"status\":\"cancelled\",\"file_type\":\"aacLc\",\"duration\":1234,"
                           "\"created_at\":1700000000000,\"updated_at\":1700000060000}"));
        const QJsonObject parsed =
            QJsonDocument::fromJson(recording.toJson().toJsonBytes()).object();
        QCOMPARE(Recording::fromJson(parsed), recording);
        QJsonObject broken = parsed;
        broken.insert(QStringLiteral("status"), QStringLiteral("lost"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Recording::fromJson(broken));

        const AppSession session{AppSessionId(3), recording.createdAt, recording.updatedAt};
        QCOMPARE(session.toString(),
                 QStringLiteral("AppSession(id: AppSessionId{id: 3}, createdAt: ") + created +
                     QStringLiteral(", updatedAt: ") + updated + QLatin1Char(')'));
        QCOMPARE(session.toJson().toJsonText(),
                 QStringLiteral("{\"id\":3,\"created_at\":1700000000000,\"updated_at\":"
                                "1700000060000}"));
        QCOMPARE(
            AppSession::fromJson(QJsonDocument::fromJson(session.toJson().toJsonBytes()).object()),
            session);
    }
};

class RecordingFileStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathsAndMediaTypes_data() {
        QTest::addColumn<RecordingFileType>("type");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("media");
        QTest::newRow("flac") << RecordingFileType::flac << QStringLiteral("flac")
                              << QStringLiteral("audio/flac");
        QTest::newRow("aacLc") << RecordingFileType::aacLc << QStringLiteral("m4a")
                               << QStringLiteral("audio/aac");
        QTest::newRow("wav") << RecordingFileType::wav << QStringLiteral("wav")
                             << QStringLiteral("audio/wav");
    }
    void pathsAndMediaTypes() {
        QFETCH(RecordingFileType, type);
        QFETCH(QString, extension);
        QFETCH(QString, media);
        const QString base = QStringLiteral("/var/lib/parlo/recording_file_store");
        RecordingFileStore store(tamber::getCommonFileStore({base}));
        const RecordingId id(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        const QString name = id.id() + QLatin1Char('.') + extension;
        QCOMPARE(tamber::testing::waitFor(store.getRecordingPath({id, type})),
                 base + QStringLiteral("/recordings") + QDir::separator() + name);
        QCOMPARE(RecordingFileStore::relativePath({id, type}),
                 QStringLiteral("recordings") + QDir::separator() + name);
        QCOMPARE(mediaType(type), media);
        QCOMPARE(fileExtension(type), extension);
    }

    void referencesOfOneIdDifferByType() {
        const RecordingId id = RecordingId::generate();
        const RecordingFileReference flac{id, RecordingFileType::flac};
        const RecordingFileReference wav{id, RecordingFileType::wav};
        QVERIFY(flac != wav);
        QCOMPARE(flac, (RecordingFileReference{id, RecordingFileType::flac}));
        QVERIFY(RecordingFileStore::relativePath(flac) != RecordingFileStore::relativePath(wav));

        Recording recording;
        recording.id = id;
        recording.fileType = RecordingFileType::aacLc;
        QCOMPARE(RecordingExtension::fileReference(recording),
                 (RecordingFileReference{id, RecordingFileType::aacLc}));
    }

    void lifecycleOnDisk() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("library/recording_file_store"));
        RecordingFileStore store(tamber::getCommonFileStore({base}));
        const RecordingFileReference reference{RecordingId::generate(), RecordingFileType::flac};

        // First start: nothing there yet; wiping is quiet, creating makes the whole chain.
        tamber::testing::waitFor(store.deleteAllFiles());
        QVERIFY(!QFileInfo::exists(base));
        tamber::testing::waitFor(store.createDirectory());
        QVERIFY(QFileInfo(base + QStringLiteral("/recordings")).isDir());
        tamber::testing::waitFor(store.createDirectory());  // exists: no error

        const QString path = tamber::testing::waitFor(store.getRecordingPath(reference));
        QVERIFY(!QFileInfo::exists(path));  // asking for the path creates nothing
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("fLaC\0\0\x01", 7));
        }
        QCOMPARE(tamber::testing::waitFor(store.readFileBinary(reference)),
                 QByteArray("fLaC\0\0\x01", 7));

        const RecordingFileReference other{reference.recordingId, RecordingFileType::wav};
        QVERIFY(errorOf(store.readFileBinary(other)).contains(QStringLiteral(".wav")));
        QVERIFY(!errorOf(store.deleteRecording(other)).contains(QStringLiteral("<no error>")));

        tamber::testing::waitFor(store.deleteRecording(reference));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(errorOf(store.deleteRecording(reference)).contains(reference.recordingId.id()));

        QFile leftover(tamber::testing::waitFor(store.getRecordingPath(other)));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        tamber::testing::waitFor(store.deleteAllFiles());
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/recordings")));
        QVERIFY(QFileInfo(base).isDir());
    }
};

// Child mode of completedInsertSurvivesKilledProcess: insert, report the id, die at once.
static int runKilledWriter(int argc, char** argv, const QString& path) {
    QCoreApplication app(argc, argv);
    AppDatabase database(DbUtils::openDatabaseFile(path));
    const AppSession session =
        tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
    const Recording recording = tamber::testing::waitFor(database.recordingsDao().insertRecording(
        dictation(session.id, QStringLiteral("Diktat vor dem Absturz"))));
    std::fputs(recording.id.id().toUtf8().constData(), stdout);
    std::fflush(stdout);
#ifdef Q_OS_UNIX
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildEnv)) {
        return runKilledWriter(argc, argv, qEnvironmentVariable(kChildEnv));
    }
    // A private home and temporary folder, set before the first connection is made.
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fputs("cannot create a temporary folder\n", stderr);
        return 1;
    }
    QDir(sandbox.path()).mkpath(QStringLiteral("home"));
    QDir(sandbox.path()).mkpath(QStringLiteral("tmp"));
    qputenv("HOME", sandbox.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("home/.config")).toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("TMPDIR", sandbox.filePath(QStringLiteral("tmp")).toUtf8());

    QCoreApplication app(argc, argv);
    RecordingsDatabaseTest database;
    RecordingRecordsTest records;
    RecordingFileStoreTest files;
    const std::vector<QObject*> suites = {&database, &records, &files};

    // Test function names on the command line pick the suites that have them.
    const auto hasFunction = [](QObject* suite, const QString& name) {
        const QByteArray function = name.section(QLatin1Char(':'), 0, 0).toUtf8();
        return suite->metaObject()->indexOfMethod(function + "()") >= 0;
    };
    const QStringList arguments = app.arguments();
    int status = 0;
    for (QObject* suite : suites) {
        QStringList own{arguments.front()};
        bool named = false;
        bool namesOwn = false;
        for (const QString& argument : arguments.mid(1)) {
            const bool isFunction = std::any_of(
                suites.begin(), suites.end(), [&](QObject* s) { return hasFunction(s, argument); });
            if (!isFunction) {
                own << argument;
            } else {
                named = true;
                if (hasFunction(suite, argument)) {
                    namesOwn = true;
                    own << argument;
                }
            }
        }
        if (named && !namesOwn) {
            continue;
        }
        status |= QTest::qExec(suite, own);
    }
    return status;
}

#include "recordings_test.moc"
