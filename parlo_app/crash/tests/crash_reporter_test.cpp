/*
 * Checks the scrubber against a table of lines, the uploader's delete-on-accept rule against the
 * local dev server, and the whole reporter path from a debug line to a sent report. The dev server
 * records the report bodies it accepts and refuses a wrong project key with status 401. Uploads
 * are awaited with waitFor, or polled with the QTRY macros when report() starts them unawaited.
 */
#include "parlo_app/crash/crash_reporter.h"
#include "devserver/dev_server.h"
#include "parlo_app/crash/crash_uploader.h"
#include "parlo_app/crash/debug_log_scrubber.h"
#include "tamber_utils/testing/wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // QVERIFY returns only from this helper, so the calling test goes on, and a failed write shows
    // up later in the file counts.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList entries(const QString& folder) {
    // Sorted by name so that comparing with an expected list is stable.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

class CrashReporterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secretsAndUserTextAreScrubbed_data();
    void secretsAndUserTextAreScrubbed();
    void acceptedReportsAreDeletedOthersStay();
    void escapedErrorBecomesAScrubbedReportThatIsSent();
};

void CrashReporterTest::secretsAndUserTextAreScrubbed_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");
    // Each row holds a line, a secret that must vanish (empty means there is none to check) and a
    // text that must survive.
    QTest::newRow("bearer header") << "Authorization: Bearer abc.def-123"
                                   << "abc.def-123"
                                   << "Authorization";
    // The key survives because redactQuoted keeps quoted text that is followed by a colon.
    QTest::newRow("json token field") << R"({"access_token":"s3cr3t-value","id":4})"
                                      << "s3cr3t-value"
                                      << "access_token";
    // hunter3 goes too, since the field pattern takes everything after the name.
    QTest::newRow("password after colon") << "Sign-in failed, password: hunter2 hunter3"
                                          << "hunter2"
                                          << "Sign-in failed";
    QTest::newRow("quoted dictated text") << R"(Inserted text "Guten Morgen Frau Müller")"
                                          << "Guten Morgen"
                                          << "Inserted text";
    QTest::newRow("transcript field") << "Transcript ready: Guten Morgen"
                                      << "Guten Morgen"
                                      << "Transcript";
    // Only the opaque pass catches this value, a run of at least 24 characters from its set with
    // no field name before it.
    QTest::newRow("opaque session value") << "Stored Zm9vYmFyYmF6cXV4cXV1eGNvcmdl for later"
                                          << "Zm9vYmFyYmF6cXV4cXV1eGNvcmdl"
                                          << "for later";
    // Ordinary diagnostics must come through unchanged.
    QTest::newRow("plain diagnostic line") << "Start recording is blocked"
                                           << ""
                                           << "Start recording is blocked";
}

void CrashReporterTest::secretsAndUserTextAreScrubbed() {
    QFETCH(QString, line);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    const QString scrubbed = parlo::crash::scrubDebugLine(line);
    if (!secret.isEmpty()) {
        QVERIFY2(!scrubbed.contains(secret), qPrintable(scrubbed));
    }
    QVERIFY2(scrubbed.contains(kept), qPrintable(scrubbed));
}

void CrashReporterTest::acceptedReportsAreDeletedOthersStay() {
    parlo::devserver::DevServer server;
    QVERIFY(server.listen());
    server.crashReports().setProjectKey("project-key-1");
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("crash-1-10.txt")), "first report\n");
    writeFile(folder.filePath(QStringLiteral("crash-2-10.txt")), "second report\n");
    // The uploader's pattern does not match .partial files, so this one must survive every send.
    writeFile(folder.filePath(QStringLiteral("crash-3-10.txt.partial")), "being written\n");
    const QUrl endpoint(server.baseUrl() + QStringLiteral("/crash-reports"));

    // A wrong key, or none: nothing leaves, nothing is lost.
    parlo::CrashUploader wrongKey(folder.path(), endpoint, "another-key");
    // The uploader stops after the first refused report, so exactly one such message appears.
    QTest::ignoreMessage(QtDebugMsg, "Crash report not accepted, status 401");
    QCOMPARE(tamber::testing::waitFor(wrongKey.sendPending()), 0);
    parlo::CrashUploader noKey(folder.path(), endpoint, {});
    // Without a key, nothing is requested at all.
    QCOMPARE(tamber::testing::waitFor(noKey.sendPending()), 0);
    QCOMPARE(entries(folder.path()).size(), 3);

    parlo::CrashUploader uploader(folder.path(), endpoint, "project-key-1");
    // Both finished reports are accepted and deleted.
    QCOMPARE(tamber::testing::waitFor(uploader.sendPending()), 2);
    QCOMPARE(server.crashReports().reports().size(), 2);
    QVERIFY(server.crashReports().reports().contains("first report\n"));
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("crash-3-10.txt.partial")});
    // A second run finds only the partial file and sends nothing.
    QCOMPARE(tamber::testing::waitFor(uploader.sendPending()), 0);
    QCOMPARE(server.crashReports().reports().size(), 2);
}

void CrashReporterTest::escapedErrorBecomesAScrubbedReportThatIsSent() {
    parlo::devserver::DevServer server;
    QVERIFY(server.listen());
    QTemporaryDir folder;
    // The reports folder is a subfolder that install() must create.
    parlo::CrashReporter reporter(parlo::CrashReporter::Options{
        .config = {.endpoint = QUrl(server.baseUrl() + QStringLiteral("/crash-reports")),
                   .projectKey = "key",
                   .reportsFolder = folder.filePath(QStringLiteral("reports"))},
        .version = QStringLiteral("1.2.3"),
        .build = QStringLiteral("77"),
    });
    reporter.install();
    // qDebug quotes both strings, so redactQuoted replaces each of them before the field pass
    // runs.
    qDebug() << "Session stored, token:"
             << "tok-SEEDED-0123456789";
    // noquote leaves the dictated text bare, so only the transcript field pattern can remove it.
    qDebug().noquote() << "Transcript: Sehr geehrte Frau Seedmann";
    qDebug() << "Window resized";

    // report() writes the file and starts the upload without waiting, so the checks below poll.
    reporter.report(std::make_exception_ptr(std::runtime_error("boom in a handler")),
                    QStringLiteral("handling an event"));

    QTRY_COMPARE(server.crashReports().reports().size(), 1);
    const QString report = QString::fromUtf8(server.crashReports().reports().at(0));
    QVERIFY(report.contains(QStringLiteral("version: 1.2.3\nbuild: 77\n")));
    QVERIFY(report.contains(QStringLiteral("exception: boom in a handler\n")));
    // The test's own function name must appear in the stack section, as captureStack prints it.
    QVERIFY(report.contains(QStringLiteral("escapedErrorBecomesAScrubbedReportThatIsSent")));
    // Harmless lines reach the log section unchanged.
    QVERIFY(report.contains(QStringLiteral("Window resized")));
    QVERIFY2(!report.contains(QStringLiteral("SEEDED")), qPrintable(report));
    QVERIFY2(!report.contains(QStringLiteral("Seedmann")), qPrintable(report));
    // The file disappears once the endpoint has accepted it.
    QTRY_VERIFY(entries(reporter.reportsFolder()).isEmpty());
}

QTEST_MAIN(CrashReporterTest)
#include "crash_reporter_test.moc"
