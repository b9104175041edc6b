#pragma once

#include "devserver/dev_service.h"
#include "devserver/http/http_server.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

namespace parlo::devserver {

// The service on a loopback HTTP server, for running in-process (tests) or as a program.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(std::unique_ptr<TranscriptionEngine> engine, QObject* parent = nullptr);
    // With the fixed-text engine.
    explicit DevServer(QString transcriptText = QStringLiteral("Dies ist ein Test."),
                       QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    QString baseUrl() const { return http_.baseUrl(); }
    quint16 port() const { return http_.port(); }
    DevService& service() { return service_; }
    HttpServer& http() { return http_; }

Q_SIGNALS:
    // Each request as it is answered, in the form of the request log (see request_log.h).
    void requestLogged(const QJsonObject& entry);

private:
    HttpResponse handle(const HttpRequest& request);

    DevService service_;
    HttpServer http_;
};

}  // namespace parlo::devserver
