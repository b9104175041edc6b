#include "devserver/dev_server.h"

#include "devserver/request_log.h"

namespace parlo::devserver {

DevServer::DevServer(std::unique_ptr<TranscriptionEngine> engine, QObject* parent)
    : QObject(parent),
      service_(std::move(engine)),
      http_([this](const HttpRequest& request) { return handle(request); }) {
    connect(&http_, &HttpServer::refused, this, [this](int status, const QByteArray& message) {
        Q_EMIT requestLogged(refusedRequestLogEntry(status, message));
    });
}

DevServer::DevServer(QString transcriptText, QObject* parent)
    : DevServer(std::make_unique<FixedTextEngine>(std::move(transcriptText)), parent) {}

bool DevServer::listen(quint16 port) {
    return http_.listen(port);
}

HttpResponse DevServer::handle(const HttpRequest& request) {
    HttpResponse response = service_.handle(request);
    Q_EMIT requestLogged(requestLogEntry(request, response));
    return response;
}

}  // namespace parlo::devserver
