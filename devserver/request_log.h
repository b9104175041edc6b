#pragma once

#include "devserver/http/http_server.h"

#include <QFile>
#include <QJsonObject>
#include <QString>

namespace parlo::devserver {

// One request as the request log keeps it: when it was answered, its method, its path with
// only the names of its query items, the status and, for a multipart upload, its text fields
// and the sizes of its files. Values that can carry secrets (query values, headers, JSON
// bodies, file contents) are never part of it.
QJsonObject requestLogEntry(const HttpRequest& request, const HttpResponse& response);
// A request refused before it could be read: no method or path, only the answer.
QJsonObject refusedRequestLogEntry(int status, const QByteArray& message);

// Appends entries as JSON Lines, each one flushed as it is written so that a reader of the
// file sees it at once.
class RequestLogFile {
public:
    // False with `error` set when the file cannot be opened for appending.
    bool open(const QString& path, QString* error);
    void write(const QJsonObject& entry);

private:
    QFile file_;
};

}  // namespace parlo::devserver
