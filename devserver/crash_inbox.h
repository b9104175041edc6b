#pragma once

#include "devserver/http/http_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace parlo::devserver {

// Receives the app's crash reports at POST /crash-reports: plain text, with the project key in
// the X-Parlo-Project-Key header. Kept in memory and, when a folder is set, as one file each.
class CrashInbox {
public:
    // Reports are accepted only with this key; without one, with any non-empty key.
    void setProjectKey(QByteArray key) { projectKey_ = std::move(key); }
    // False when the folder cannot be made.
    bool setFolder(const QString& folder);
    const QList<QByteArray>& reports() const { return reports_; }

    std::optional<HttpResponse> handle(const HttpRequest& request);

private:
    QByteArray projectKey_;
    QString folder_;
    QList<QByteArray> reports_;
};

}  // namespace parlo::devserver
