/*
 * Turns escaped errors into report files and hands them to the uploader. install() registers the
 * Qt message handler, the terminate handler and the fatal handlers; the first two reach this
 * object only through the static active_ pointer, because those hooks take no context. onMessage
 * fills log_, which both writeReport and the fatal handlers read out. report() writes a file,
 * shows a toast and starts an unawaited upload, while onTerminate writes a file and then aborts.
 * The destructor undoes install() only if it ran.
 */
#include "parlo_app/crash/crash_reporter.h"

#include "parlo_app/crash/debug_log_scrubber.h"
#include "parlo_app/crash/fatal_handlers.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QSaveFile>
#include <QSysInfo>

#include <cstdlib>

namespace parlo {

// Set by install() and cleared by the destructor; while it is null, the static hooks only pass
// messages to Qt's default output and abort.
CrashReporter* CrashReporter::active_ = nullptr;

CrashReporter::CrashReporter(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      uploader_(options_.config.reportsFolder, options_.config.endpoint,
                options_.config.projectKey) {
    // Built once, so that each report written here, and the copy handed to the fatal handlers in
    // install(), starts with the same lines.
    header_ = QStringLiteral("Parlo crash report\nversion: %1\nbuild: %2\nplatform: %3 (%4)\n")
                  .arg(options_.version, options_.build, QSysInfo::prettyProductName(),
                       QSysInfo::currentCpuArchitecture())
                  .toUtf8();
}

CrashReporter::~CrashReporter() {
    if (!installed_) {
        return;
    }
    // The hooks are put back before active_ is cleared, so none of them still leads to this object
    // once it is gone.
    crash::uninstallFatalHandlers();
    std::set_terminate(previousTerminate_);
    qInstallMessageHandler(previousMessageHandler_);
    active_ = nullptr;
}

void CrashReporter::install() {
    if (installed_) {
        return;
    }
    // A second reporter stays inert, and its destructor restores nothing because installed_
    // remains false.
    if (active_) {
        qDebug() << "Another crash reporter is installed already";
        return;
    }
    // A folder that cannot be created is only logged; installation goes on, and each later report
    // write fails and is logged.
    if (!QDir().mkpath(reportsFolder())) {
        qDebug().noquote() << "No crash reports: cannot create" << reportsFolder();
    }
    active_ = this;
    installed_ = true;
    // The previous handlers are kept so that onMessage can chain to them and the destructor can
    // restore them.
    previousMessageHandler_ = qInstallMessageHandler(&CrashReporter::onMessage);
    previousTerminate_ = std::set_terminate(&CrashReporter::onTerminate);
    // Folder and header are copied into std::string now, because the fatal handlers must not
    // format or allocate. log_ is shared by pointer, and the destructor uninstalls before log_ is
    // destroyed.
    crash::installFatalHandlers(crash::FatalReportSetup{
        .folder = QDir::toNativeSeparators(reportsFolder()).toStdString(),
        .header = header_.toStdString(),
        .log = &log_,
    });
}

void CrashReporter::onMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    // With a reporter active, the line is stored and passed to the earlier handler if there was
    // one; otherwise Qt's default output prints it.
    if (CrashReporter* reporter = active_) {
        // Only the scrubbed form is kept; the original never reaches a report.
        reporter->log_.append(crash::scrubDebugLine(message).toUtf8().toStdString());
        if (reporter->previousMessageHandler_) {
            reporter->previousMessageHandler_(type, context, message);
            return;
        }
    }
    // The default output, as if no handler were installed.
    qInstallMessageHandler(nullptr);
    qt_message_output(type, context, message);
    qInstallMessageHandler(&CrashReporter::onMessage);
}

void CrashReporter::onTerminate() {
    if (CrashReporter* reporter = active_) {
        // A current exception exists only when termination came from an uncaught throw; otherwise
        // a fixed text is reported.
        const std::exception_ptr error = std::current_exception();
        reporter->writeReport(QStringLiteral("terminate"), QStringLiteral("std::terminate"),
                              error ? tamber::describeError(error)
                                    : QStringLiteral("terminate without an exception"));
        // The abort below is this failure, not a second one.
        crash::suppressFatalReports();
    }
    std::abort();
}

void CrashReporter::report(std::exception_ptr error, const QString& context) {
    // The qDebug line goes through onMessage, so its scrubbed form already sits in the log section
    // of the report written next.
    const QString text = tamber::describeError(error);
    qDebug().noquote() << "Unhandled error while" << context + QStringLiteral(":") << text;
    writeReport(QStringLiteral("exception"), context, text);
    tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Ein Fehler ist aufgetreten"), text,
                                             tamber::ToastType::error);
    // The send is started without waiting and also picks up reports left by earlier crashes; while
    // another send is running, this one returns 0 at once.
    tamber::unawaited(sendPendingReports(), QStringLiteral("sending crash reports"));
}

void CrashReporter::writeReport(const QString& kind, const QString& context, const QString& text) {
    // kind comes from callers and is not scrubbed; context and text may carry user data and are
    // scrubbed.
    QByteArray report = header_;
    report += "kind: " + kind.toUtf8() + "\n";
    report += "context: " + crash::scrubDebugLine(context).toUtf8() + "\n";
    report += "exception: " + crash::scrubDebugLine(text).toUtf8() + "\n";
    report += "stack:\n";
    // Skipping 1 drops writeReport's frame as well as captureStack's own, so the stack starts at
    // report() or onTerminate.
    for (const std::string& frame : crash::captureStack(1)) {
        report += QByteArray::fromStdString(frame) + "\n";
    }
    report += "log:\n";
    log_.forEach(
        [&report](const char* line, std::size_t size) { report.append(line, qsizetype(size)); });
    // Matches the uploader's crash-*.txt pattern. The counter keeps apart two reports written by
    // one process in the same second, for example crash-<seconds>-<pid>-1.txt and then -2.txt.
    const QString name = QStringLiteral("crash-%1-%2-%3.txt")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++written_);
    // QSaveFile writes to a temporary file and renames it only on commit(), so the folder holds
    // either the whole report or none of it.
    QSaveFile file(QDir(reportsFolder()).filePath(name));
    // For the user alone, like the reports the signal handler writes.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(report) != report.size() || !file.commit()) {
        qDebug().noquote() << "Cannot write the crash report" << file.fileName();
    }
}

}  // namespace parlo
