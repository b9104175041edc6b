#pragma once

#include "devserver/crash_inbox.h"
#include "devserver/dev_service.h"
#include "devserver/fault_table.h"
#include "devserver/http/http_server.h"
#include "devserver/release_feed.h"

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

    // Requests that match a fault get its status (with {"message": "Injected fault"}) instead
    // of the service's answer, or the answer late, or both.
    FaultTable& faults() { return faults_; }
    // The update feed (no release until one is set) and the crash report inbox.
    ReleaseFeed& releases() { return releases_; }
    CrashInbox& crashReports() { return crashReports_; }
    // Turns on the control endpoint (see fault_control.h) for requests that present this key;
    // empty turns it off, which is the default.
    void setControlKey(const QByteArray& key) { controlKey_ = key; }

Q_SIGNALS:
    // Each request as it is answered, in the form of the request log (see request_log.h).
    void requestLogged(const QJsonObject& entry);

private:
    HttpResponse handle(const HttpRequest& request);
    std::optional<HttpResponse> checkHead(const HttpRequest& head);

    HttpResponse answer(const HttpRequest& request);

    DevService service_;
    ReleaseFeed releases_;
    CrashInbox crashReports_;
    FaultTable faults_;
    QByteArray controlKey_;
    HttpServer http_;
};

}  // namespace parlo::devserver
