#include "tamber_auth/login/tests/loopback_http_peer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <stdexcept>

namespace tamber::testing {

QByteArray LoopbackHttpPeer::Request::path() const {
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

QString LoopbackHttpPeer::Request::queryValue(const QString& name) const {
    const qsizetype question = target.indexOf('?');
    if (question < 0) {
        return {};
    }
    const QUrlQuery query(QString::fromUtf8(target.mid(question + 1)));
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

LoopbackHttpPeer::LoopbackHttpPeer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            readers_.insert(socket, http::RequestReader({64 * 1024, 16 * 1024 * 1024}));
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                readers_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

LoopbackHttpPeer::~LoopbackHttpPeer() = default;

void LoopbackHttpPeer::start() {
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        throw std::runtime_error("test HTTP peer cannot listen: " +
                                 server_->errorString().toStdString());
    }
}

void LoopbackHttpPeer::close() {
    port_ = server_->serverPort();
    server_->close();
}

quint16 LoopbackHttpPeer::port() const {
    if (!server_->isListening()) {
        return port_;
    }
    return server_->serverPort();
}

QUrl LoopbackHttpPeer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QList<LoopbackHttpPeer::Request> LoopbackHttpPeer::requestsTo(const QByteArray& path) const {
    QList<Request> matching;
    for (const Request& request : requests_) {
        if (request.path() == path) {
            matching.append(request);
        }
    }
    return matching;
}

void LoopbackHttpPeer::onReadyRead(QTcpSocket* socket) {
    const auto reader = readers_.find(socket);
    if (reader == readers_.end()) {
        return;
    }
    reader->append(socket->readAll());
    const std::optional<http::Request> received = reader->next();
    if (!received) {
        if (const auto error = reader->error(); error != http::RequestReader::Error::None) {
            readers_.erase(reader);
            socket->write(http::formatResponse(http::RequestReader::status(error), {},
                                               http::RequestReader::message(error), true));
            socket->disconnectFromHost();
        }
        return;
    }
    readers_.erase(reader);
    Request request{received->method, received->target, {}, received->body};
    for (const auto& [name, value] : received->headers) {
        request.headers.insert(name.toLower(), value);
    }
    requests_.append(request);

    const Reply reply = handler_ ? handler_(request) : Reply{404, "text/plain", "Not Found", {}};
    http::HeaderList headers = reply.extraHeaders;
    if (!reply.contentType.isEmpty()) {
        headers.prepend({"Content-Type", reply.contentType});
    }
    socket->write(http::formatResponse(reply.status, headers, reply.body, true));
    socket->disconnectFromHost();
    Q_EMIT requestReceived();
}

}  // namespace tamber::testing
