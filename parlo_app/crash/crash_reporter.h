#pragma once

#include "parlo_app/crash/crash_config.h"
#include "parlo_app/crash/crash_uploader.h"
#include "parlo_app/crash/debug_log_ring.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>

namespace parlo {

// Where errors that escaped the app end up. Each becomes a small report in the reports folder
// (version, build, platform, what happened, the stack and the last debug lines with secrets
// and user text scrubbed), which is sent to the crash endpoint; the app shows an error toast
// so that a failure is never silent. Fatal signals and std::terminate write their report
// before the process ends, and the next start sends it.
class CrashReporter : public QObject {
    Q_OBJECT
public:
    struct Options {
        CrashConfig config;
        QString version;
        QString build;
    };

    explicit CrashReporter(Options options, QObject* parent = nullptr);
    // Puts back the handlers that were there before install().
    ~CrashReporter() override;

    // Keeps the debug lines and takes over std::terminate and the fatal signals (the unhandled-
    // exception filter on Windows). One reporter at a time.
    void install();

    // An error that escaped an event handler or unawaited work, on the main thread.
    void report(std::exception_ptr error, const QString& context);

    // Sends the reports that wait in the folder; the number accepted.
    QCoro::Task<int> sendPendingReports() { return uploader_.sendPending(); }
    const QString& reportsFolder() const { return options_.config.reportsFolder; }

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message);
    [[noreturn]] static void onTerminate();
    void writeReport(const QString& kind, const QString& context, const QString& text);

    Options options_;
    QByteArray header_;
    crash::DebugLogRing log_;
    CrashUploader uploader_;
    QtMessageHandler previousMessageHandler_ = nullptr;
    std::terminate_handler previousTerminate_ = nullptr;
    bool installed_ = false;
    int written_ = 0;
    // The installed reporter: process-wide hooks (message handler, terminate) take no context.
    static CrashReporter* active_;
};

}  // namespace parlo
