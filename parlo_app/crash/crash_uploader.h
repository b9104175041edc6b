#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace parlo {

// Sends the finished reports of a folder to the crash endpoint, oldest first, and deletes each
// one the endpoint accepted. A refused or failed one stays for the next start; the folder
// keeps only the newest kKeptReports.
class CrashUploader : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeptReports = 20;

    CrashUploader(QString folder, QUrl endpoint, QByteArray projectKey, QObject* parent = nullptr);
    ~CrashUploader() override;

    // The number of reports accepted. Never throws; problems go to the debug log.
    QCoro::Task<int> sendPending();

private:
    QString folder_;
    QUrl endpoint_;
    QByteArray projectKey_;
    std::shared_ptr<QNetworkAccessManager> network_;
    bool sending_ = false;
};

}  // namespace parlo
