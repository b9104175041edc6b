#include "devserver/dev_server.h"

namespace parlo::devserver {

DevServer::DevServer(std::unique_ptr<TranscriptionEngine> engine, QObject* parent)
    : QObject(parent),
      service_(std::move(engine)),
      http_([this](const HttpRequest& request) { return service_.handle(request); }) {}

DevServer::DevServer(QString transcriptText, QObject* parent)
    : DevServer(std::make_unique<FixedTextEngine>(std::move(transcriptText)), parent) {}

bool DevServer::listen(quint16 port) {
    return http_.listen(port);
}

}  // namespace parlo::devserver
