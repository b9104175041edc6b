#include "devserver/http/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace parlo::devserver {

namespace {
using tamber::http::RequestReader;

// Uploads of long recordings fit; anything larger is refused before it arrives.
constexpr RequestReader::Limits kLimits{64 * 1024, 256LL * 1024 * 1024};
}  // namespace

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port, const QHostAddress& address) {
    return server_->listen(address, port);
}

quint16 HttpServer::port() const {
    return server_->serverPort();
}

QString HttpServer::baseUrl() const {
    return QStringLiteral("http://%1:%2").arg(server_->serverAddress().toString()).arg(port());
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        readers_.insert(socket, RequestReader(kLimits));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            readers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket* socket) {
    const auto reader = readers_.find(socket);
    if (reader == readers_.end()) {
        return;
    }
    reader->append(socket->readAll());
    while (std::optional<tamber::http::Request> request = reader->next()) {
        const bool clientCloses =
            request->header("Connection").value_or("").toLower().contains("close") ||
            request->version == "HTTP/1.0";
        const QString path = QUrl::fromEncoded("http://localhost" + request->target).path();
        const HttpResponse response = handler_(HttpRequest{std::move(*request), path});
        const bool close = clientCloses || response.closeAfter;
        write(socket, response, close);
        if (close) {
            return;  // whatever else came stays unread
        }
    }
    if (const auto error = reader->error(); error != RequestReader::Error::None) {
        write(socket,
              HttpResponse::text(RequestReader::status(error), RequestReader::message(error)),
              true);
    }
}

void HttpServer::write(QTcpSocket* socket, const HttpResponse& response, bool close) {
    socket->write(response.raw ? *response.raw
                               : tamber::http::formatResponse(response.status, response.headers,
                                                              response.body, close,
                                                              response.reason));
    if (close) {
        readers_.remove(socket);  // nothing more is read from a connection being closed
        socket->disconnectFromHost();
    }
}

}  // namespace parlo::devserver
