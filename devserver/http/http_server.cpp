#include "devserver/http/http_server.h"

#include <QFutureWatcher>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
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
        connections_.insert(socket, Connection{RequestReader(kLimits)});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket* socket) {
    const auto connection = connections_.find(socket);
    if (connection == connections_.end()) {
        return;
    }
    connection->reader.append(socket->readAll());
    serve(socket);
}

void HttpServer::serve(QTcpSocket* socket) {
    // Looked up afresh after each answer: writing one may end the connection.
    for (auto connection = connections_.find(socket);
         connection != connections_.end() && !connection->waiting;
         connection = connections_.find(socket)) {
        std::optional<tamber::http::Request> request = connection->reader.next();
        if (!request) {
            if (const auto error = connection->reader.error();
                error != RequestReader::Error::None) {
                const int status = RequestReader::status(error);
                const QByteArray message = RequestReader::message(error);
                write(socket, HttpResponse::text(status, message), true);
                Q_EMIT refused(status, message);
            }
            return;
        }
        const bool clientCloses =
            request->header("Connection").value_or("").toLower().contains("close") ||
            request->version == "HTTP/1.0";
        const QString path = QUrl::fromEncoded("http://localhost" + request->target).path();
        const HttpResponse response = handler_(HttpRequest{std::move(*request), path});
        const bool close = clientCloses || response.closeAfter;
        if (!answer(socket, response, close)) {
            return;
        }
    }
}

bool HttpServer::answer(QTcpSocket* socket, const HttpResponse& response, bool close) {
    const auto connection = connections_.find(socket);
    if (connection == connections_.end()) {
        return false;
    }
    if (response.deferred) {
        connection->waiting = true;
        // Owned by the socket: a peer that leaves meanwhile takes the watcher with it.
        auto* watcher = new QFutureWatcher<HttpResponse>(socket);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, socket, watcher, close] {
            watcher->deleteLater();
            const QFuture<HttpResponse> future = watcher->future();
            if (future.isCanceled() || future.resultCount() == 0) {
                resume(socket, HttpResponse::text(500, "The answer could not be made"), close);
                return;
            }
            resume(socket, future.result(), close);
        });
        watcher->setFuture(*response.deferred);
        return false;
    }
    if (response.delay > std::chrono::milliseconds::zero()) {
        connection->waiting = true;
        // Bound to the socket: a peer that leaves meanwhile takes the timer with it.
        QTimer::singleShot(response.delay, socket, [this, socket, response, close] {
            HttpResponse now = response;
            now.delay = std::chrono::milliseconds::zero();
            resume(socket, now, close);
        });
        return false;
    }
    write(socket, response, close);
    return true;
}

void HttpServer::resume(QTcpSocket* socket, const HttpResponse& response, bool close) {
    const auto connection = connections_.find(socket);
    if (connection == connections_.end()) {
        return;
    }
    connection->waiting = false;
    if (answer(socket, response, close)) {
        serve(socket);
    }
}

void HttpServer::write(QTcpSocket* socket, const HttpResponse& response, bool close) {
    socket->write(response.raw ? *response.raw
                               : tamber::http::formatResponse(response.status, response.headers,
                                                              response.body, close,
                                                              response.reason));
    if (close) {
        connections_.remove(socket);  // nothing more is read from a connection being closed
        socket->disconnectFromHost();
    }
}

}  // namespace parlo::devserver
