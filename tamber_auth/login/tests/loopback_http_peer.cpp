#include "tamber_auth/login/tests/loopback_http_peer.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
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
            buffers_.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                buffers_.remove(socket);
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
    auto it = buffers_.find(socket);
    if (it == buffers_.end()) {
        return;
    }
    it.value() += socket->readAll();
    const QByteArray& data = it.value();
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (data.size() < headEnd + 4 + length) {
        return;
    }
    request.body = data.mid(headEnd + 4, length);
    buffers_.erase(it);
    requests_.append(request);

    const Reply reply = handler_ ? handler_(request) : Reply{404, "text/plain", "Not Found", {}};
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    if (!reply.contentType.isEmpty()) {
        response += "Content-Type: " + reply.contentType + "\r\n";
    }
    for (const auto& [name, value] : reply.extraHeaders) {
        response += name + ": " + value + "\r\n";
    }
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n" + reply.body;
    socket->write(response);
    socket->disconnectFromHost();
    Q_EMIT requestReceived();
}

QByteArray rawExchange(quint16 port, const QByteArray& bytes) {
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError error) {
                         if (error != QAbstractSocket::RemoteHostClosedError) {
                             loop.quit();
                         }
                     });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(bytes); });
    // A test that never gets an answer fails at its own checks instead of hanging.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    loop.exec();
    received += socket.readAll();
    return received;
}

}  // namespace tamber::testing
