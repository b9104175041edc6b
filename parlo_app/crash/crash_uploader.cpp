/*
 * Uploads finished report files, one POST each, with the project key in a header, and deletes each
 * accepted file. The folder is trimmed to the newest kKeptReports before anything else, even when
 * nothing will be sent. sending_ stops a second call from starting while one is in flight. Local
 * copies of the network manager, endpoint and key keep the loop usable if the uploader is
 * destroyed while a request is awaited.
 */
#include "parlo_app/crash/crash_uploader.h"

#include "parlo_app/utils/secure_endpoint.h"
#include "tamber_rest/rest_client.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>

namespace parlo {

namespace {

// Larger files are deleted unsent, and so are files that cannot be opened.
constexpr qint64 kMaxReportBytes = 512 * 1024;

// Finished reports, oldest first (their names start with the time they were written).
QFileInfoList finishedReports(const QString& folder) {
    // QDir::Time sorts newest first and Reversed turns that into oldest first; .partial files do
    // not match the pattern.
    return QDir(folder).entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files,
                                      QDir::Time | QDir::Reversed);
}

}  // namespace

CrashUploader::CrashUploader(QString folder, QUrl endpoint, QByteArray projectKey, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      endpoint_(std::move(endpoint)),
      projectKey_(std::move(projectKey)),
      network_(std::make_shared<QNetworkAccessManager>()) {}

CrashUploader::~CrashUploader() = default;

QCoro::Task<int> CrashUploader::sendPending() {
    QFileInfoList reports = finishedReports(folder_);
    // Removes the oldest until kKeptReports remain; with 23 reports, the three oldest go.
    while (reports.size() > kKeptReports) {
        QFile::remove(reports.takeFirst().absoluteFilePath());
    }
    // Trimming has already happened, even when another send is running or no key is set.
    if (reports.isEmpty() || sending_) {
        co_return 0;
    }
    if (projectKey_.isEmpty()) {
        qDebug() << "Crash reports stay on this machine: no project key is configured";
        co_return 0;
    }
    if (!isSecureEndpoint(endpoint_)) {
        qDebug().noquote() << "Crash reports are not sent: the endpoint is not HTTPS:"
                           << endpoint_.toDisplayString();
        co_return 0;
    }
    sending_ = true;
    // After each co_await this object may be gone; self shows whether it is, and the copies below
    // need no members.
    QPointer self(this);
    const std::shared_ptr<QNetworkAccessManager> network = network_;
    const QUrl endpoint = endpoint_;
    const QByteArray projectKey = projectKey_;
    int accepted = 0;
    for (const QFileInfo& report : reports) {
        QFile file(report.absoluteFilePath());
        if (report.size() > kMaxReportBytes || !file.open(QIODevice::ReadOnly)) {
            QFile::remove(report.absoluteFilePath());  // cannot be sent, would block the rest
            continue;
        }
        tamber::rest::RestRequest request;
        request.method = "POST";
        request.url = endpoint;
        request.setHeader("Content-Type", "text/plain; charset=utf-8");
        request.setHeader("X-Parlo-Project-Key", projectKey);
        request.body = file.readAll();
        file.close();
        try {
            const tamber::rest::RawResponse response =
                co_await tamber::rest::RestClient::transmit(*network, std::move(request));
            if (!response.isSuccessful()) {
                qDebug() << "Crash report not accepted, status" << response.statusCode;
                // A refusal or a network error stops the loop, leaving this report and every later
                // one for the next call.
                break;
            }
        } catch (...) {
            qDebug().noquote() << "Crash report not sent:"
                               << tamber::describeError(std::current_exception());
            break;
        }
        QFile::remove(report.absoluteFilePath());
        ++accepted;
        // Destroyed during the request: counts this report and stops, without touching sending_.
        if (!self) {
            co_return accepted;
        }
    }
    if (self) {
        sending_ = false;
    }
    co_return accepted;
}

}  // namespace parlo
