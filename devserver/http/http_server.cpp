#include "devserver/http/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace parlo::devserver {

namespace {
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
const char* kBufferProperty = "parloBuffer";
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
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    while (socket->state() == QAbstractSocket::ConnectedState) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > kMaxHeaderBytes) {
                write(socket, HttpResponse::text(431, "Request header too large"), true);
                return;
            }
            break;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            write(socket, HttpResponse::text(400, "Malformed request line"), true);
            return;
        }
        HttpRequest request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        const QUrl url = QUrl::fromEncoded("http://localhost" + request.target);
        request.path = url.path();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                write(socket, HttpResponse::text(400, "Malformed header"), true);
                return;
            }
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        if (request.header("Transfer-Encoding")) {
            write(socket, HttpResponse::text(501, "Chunked bodies are not supported"), true);
            return;
        }
        bool lengthOk = true;
        const qint64 length = request.header("Content-Length").value_or("0").toLongLong(&lengthOk);
        if (!lengthOk || length < 0) {
            write(socket, HttpResponse::text(400, "Invalid Content-Length"), true);
            return;
        }
        if (length > maxBodyBytes_) {
            write(socket, HttpResponse::text(413, "Request body too large"), true);
            return;
        }
        const qsizetype bodyStart = headerEnd + 4;
        if (buffer.size() - bodyStart < length) {
            break;
        }
        request.body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);

        const bool clientCloses =
            request.header("Connection").value_or("").toLower().contains("close") ||
            requestLine[2] == "HTTP/1.0";
        const HttpResponse response = handler_(request);
        write(socket, response, clientCloses || response.closeAfter);
    }
    socket->setProperty(kBufferProperty, buffer);
}

void HttpServer::write(QTcpSocket* socket, const HttpResponse& response, bool close) {
    if (response.raw) {
        socket->write(*response.raw);
    } else {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
            (response.reason.isEmpty() ? standardReasonPhrase(response.status) : response.reason) +
            "\r\n";
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close) {
            head += "Connection: close\r\n";
        }
        socket->write(head + "\r\n" + response.body);
    }
    if (close) {
        socket->disconnectFromHost();
        socket->setProperty(kBufferProperty, QByteArray());
    }
}

}  // namespace parlo::devserver
