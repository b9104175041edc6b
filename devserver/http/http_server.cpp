#include "devserver/http/http_server.h"

#include <QFutureWatcher>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#endif

namespace parlo::devserver {

namespace {
using tamber::http::RequestReader;

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Read at a time, and what the socket holds for us meanwhile: the head check sees a request
// before more than this much of its body has been taken in.
constexpr qint64 kReadChunk = 64 * 1024;
// Answers a peer has not taken yet; beyond this its connection is not read.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// After a last answer, what the peer still sends is dropped for this long so that closing does
// not reset the connection before the peer has read the answer.
constexpr std::chrono::milliseconds kLinger{2000};

// The names the server can be reached by, alone or with its port: a page on another site that
// a browser was tricked into sending here (DNS rebinding) names its own host.
bool isOwnHost(const QByteArray& host, quint16 port) {
    QByteArray name = host.toLower();
    if (const QByteArray suffix = ':' + QByteArray::number(port); name.endsWith(suffix)) {
        name.chop(suffix.size());
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

QString requestPath(const QByteArray& target) {
    return QUrl::fromEncoded("http://localhost" + target).path();
}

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
        if (connections_.size() >= options_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Bounded, so that a connection that is not read stops being read by the system too.
        socket->setReadBufferSize(kReadChunk);
        const RequestReader::Limits limits{kMaxHeadBytes, options_.maxBodyBytes};
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setInterval(options_.idleTimeout);
        timer->start();
        connect(timer, &QTimer::timeout, this, [this, socket] { onTimeout(socket); });
        Connection connection{RequestReader(limits)};
        connection.timer = timer;
        connections_.insert(socket, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this, socket] { onBytesWritten(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    }
}

void HttpServer::pump(QTcpSocket* socket) {
    // Looked up afresh on each turn: answering may end the connection.
    for (auto connection = connections_.find(socket); connection != connections_.end();
         connection = connections_.find(socket)) {
        if (connection->closing) {
            socket->skip(socket->bytesAvailable());
            return;
        }
        if (connection->waiting) {
            return;
        }
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            Q_EMIT readingPaused();
            return;
        }
        if (std::optional<tamber::http::Request> request = connection->reader.next()) {
            if (connection->checked || admit(socket, *connection, *request, true)) {
                answer(socket, *connection, std::move(*request));
            }
            continue;
        }
        if (const auto error = connection->reader.error(); error != RequestReader::Error::None) {
            const int status = RequestReader::status(error);
            const QByteArray message = RequestReader::message(error);
            refuse(socket, HttpResponse::text(status, message));
            Q_EMIT refused(status, message);
            return;
        }
        if (const tamber::http::Request* head = connection->reader.pendingHead();
            head && !connection->checked) {
            if (!admit(socket, *connection, *head, false)) {
                return;
            }
            continue;
        }
        const QByteArray bytes = socket->read(kReadChunk);
        if (bytes.isEmpty()) {
            return;
        }
        if (connection->reader.pendingHead()) {
            connection->timer->start();  // a body making progress
        }
        connection->reader.append(bytes);
    }
}

bool HttpServer::admit(QTcpSocket* socket, Connection& connection,
                       const tamber::http::Request& head, bool bodyRead) {
    const auto badRequest = [&](const QByteArray& message) {
        refuse(socket, HttpResponse::text(400, message));
        Q_EMIT refused(400, message);
        return false;
    };
    // Tools may leave the host out; a browser always names it.
    if (const auto host = head.header("Host"); host && !isOwnHost(*host, port())) {
        return badRequest("Unknown host");
    }
    // Two parsers could disagree on which one counts.
    qsizetype lengths = 0;
    for (const auto& field : head.headers) {
        lengths += field.first.compare("Content-Length", Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    if (lengths > 1) {
        return badRequest("Duplicate Content-Length");
    }
    if (headCheck_) {
        const HttpRequest request{head, requestPath(head.target)};
        if (const std::optional<HttpResponse> refusal = headCheck_(request)) {
            refuse(socket, *refusal);
            return false;
        }
    }
    const qint64 length = bodyRead ? 0 : connection.reader.pendingBodyLength();
    if (length > options_.maxBufferedBodyBytes - reservedBodyBytes_) {
        const QByteArray message = "Too many requests at once";
        refuse(socket, HttpResponse::text(503, message));
        Q_EMIT refused(503, message);
        return false;
    }
    connection.reserved = length;
    reservedBodyBytes_ += length;
    connection.checked = true;
    return true;
}

void HttpServer::answer(QTcpSocket* socket, Connection& connection, tamber::http::Request request) {
    connection.checked = false;
    const bool clientCloses =
        request.header("Connection").value_or("").toLower().contains("close") ||
        request.version == "HTTP/1.0";
    const QString path = requestPath(request.target);
    HttpResponse response = handler_(HttpRequest{std::move(request), path});
    release(connection);  // the body is gone with the request
    const bool close = clientCloses || response.closeAfter;
    send(socket, connection, std::move(response), close);
}

bool HttpServer::send(QTcpSocket* socket, Connection& connection, HttpResponse response,
                      bool close) {
    if (!response.deferred && response.delay <= std::chrono::milliseconds::zero()) {
        connection.timer->start();
        write(socket, response, close);
        return true;
    }
    connection.waiting = true;
    // Our own wait, not the peer's.
    connection.timer->stop();
    auto resume = [this, socket, close](HttpResponse next) {
        const auto waited = connections_.find(socket);
        if (waited == connections_.end()) {
            return;
        }
        waited->waiting = false;
        const bool closeNext = close || next.closeAfter;
        if (send(socket, *waited, std::move(next), closeNext)) {
            pump(socket);
        }
    };
    if (response.deferred) {
        // Owned by the socket: a peer that leaves meanwhile takes the watcher with it.
        auto* watcher = new QFutureWatcher<HttpResponse>(socket);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, resume] {
            watcher->deleteLater();
            const QFuture<HttpResponse> future = watcher->future();
            resume(future.isCanceled() || future.resultCount() == 0
                       ? HttpResponse::text(500, "The answer could not be made")
                       : future.result());
        });
        watcher->setFuture(*response.deferred);
        return false;
    }
    // Bound to the socket: a peer that leaves meanwhile takes the timer with it.
    HttpResponse now = std::move(response);
    const auto delay = now.delay;
    now.delay = std::chrono::milliseconds::zero();
    QTimer::singleShot(delay, socket, [resume, now] { resume(now); });
    return false;
}

void HttpServer::refuse(QTcpSocket* socket, const HttpResponse& response) {
    write(socket, response, true);
}

void HttpServer::onTimeout(QTcpSocket* socket) {
    const auto connection = connections_.find(socket);
    if (connection == connections_.end()) {
        return;
    }
    if (connection->closing || !connection->reader.hasPartialRequest()) {
        socket->abort();  // emits disconnected, which forgets it
        return;
    }
    const QByteArray message = "Request timeout";
    refuse(socket, HttpResponse::text(408, message));
    Q_EMIT refused(408, message);
}

void HttpServer::onBytesWritten(QTcpSocket* socket) {
    const auto connection = connections_.find(socket);
    if (connection == connections_.end()) {
        return;
    }
    if (!connection->waiting) {
        connection->timer->start();  // the peer takes its answers
    }
    if (socket->bytesToWrite() > 0) {
        return;
    }
    if (connection->closing) {
#ifndef Q_OS_WIN
        // The peer sees the end of the answers while what it still sends is taken and dropped.
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
#else
        socket->disconnectFromHost();
#endif
        return;
    }
    pump(socket);
}

void HttpServer::release(Connection& connection) {
    reservedBodyBytes_ -= connection.reserved;
    connection.reserved = 0;
}

void HttpServer::write(QTcpSocket* socket, const HttpResponse& response, bool close) {
    socket->write(response.raw
                      ? *response.raw
                      : tamber::http::formatResponse(response.status, response.headers,
                                                     response.body, close, response.reason));
    if (!close) {
        return;
    }
    const auto connection = connections_.find(socket);
    if (connection == connections_.end()) {
        return;
    }
    release(*connection);
    connection->closing = true;
    connection->reader = RequestReader(RequestReader::Limits{});  // lets go of what was read
    connection->timer->start(std::min(options_.idleTimeout, kLinger));
    socket->skip(socket->bytesAvailable());
}

void HttpServer::forget(QTcpSocket* socket) {
    if (const auto connection = connections_.find(socket); connection != connections_.end()) {
        release(*connection);
        connections_.erase(connection);
    }
    socket->deleteLater();
}

}  // namespace parlo::devserver
