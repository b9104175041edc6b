#pragma once

#include "devserver/http/http_message.h"

#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace parlo::devserver {

// A small HTTP/1.1 server on the loopback interface: Content-Length bodies, keep-alive,
// bounded header and body sizes. One handler answers every request synchronously.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Port 0 lets the system choose. Returns false when the port cannot be bound.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const;  // http://127.0.0.1:<port>

    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void write(QTcpSocket* socket, const HttpResponse& response, bool close);

    Handler handler_;
    QTcpServer* server_;
    qint64 maxBodyBytes_ = 256LL * 1024 * 1024;
};

}  // namespace parlo::devserver
