#pragma once

#include "tamber_http/http_message.h"
#include "tamber_http/request_reader.h"

#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace parlo::devserver {

using tamber::http::HeaderList;

struct HttpRequest : tamber::http::Request {
    QString path;  // decoded, without the query
};

struct HttpResponse {
    int status = 200;
    QByteArray reason;  // the standard phrase when empty
    HeaderList headers;
    QByteArray body;
    // Written to the socket instead of a formed answer, for peers that misbehave on purpose.
    std::optional<QByteArray> raw;
    bool closeAfter = false;
    // Sent this long after the request was read. Only this connection waits meanwhile: a
    // request that came after it on the same connection is answered after it.
    std::chrono::milliseconds delay{0};
    // When set, the answer is this future's result (with its own delay), sent once it is
    // ready; the rest of this one is unused. Requests after it on the connection wait for it.
    std::shared_ptr<QFuture<HttpResponse>> deferred;

    static HttpResponse json(int status, const QByteArray& body) {
        return {status, {}, {{"Content-Type", "application/json; charset=utf-8"}}, body, {}, false,
                {},     {}};
    }
    static HttpResponse text(int status, const QByteArray& body) {
        return {status, {}, {{"Content-Type", "text/plain; charset=utf-8"}}, body, {}, false,
                {},     {}};
    }
};

// A small HTTP/1.1 server on the loopback interface: Content-Length bodies, keep-alive,
// bounded header and body sizes. One handler answers every request as it is read; the answer
// may say to send it later, or be the result of work that finishes later.
class HttpServer : public QObject {
    Q_OBJECT
public:
    // Answers at once, without running the event loop.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Port 0 lets the system choose. Returns false when the port cannot be bound.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const;  // http://127.0.0.1:<port>

Q_SIGNALS:
    // A request that could not be read was answered with this status; the connection ends.
    void refused(int status, const QByteArray& message);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    // Answers the requests read so far, up to the first answer that is to wait.
    void serve(QTcpSocket* socket);
    // Sends the answer now or after its delay; false when it is to wait.
    bool answer(QTcpSocket* socket, const HttpResponse& response, bool close);
    // Continues with the requests of a connection whose waited-for answer was sent.
    void resume(QTcpSocket* socket, const HttpResponse& response, bool close);
    void write(QTcpSocket* socket, const HttpResponse& response, bool close);

    struct Connection {
        tamber::http::RequestReader reader;
        bool waiting = false;  // a later answer is due; the requests after it wait for it
    };

    Handler handler_;
    QTcpServer* server_;
    QHash<QTcpSocket*, Connection> connections_;
};

}  // namespace parlo::devserver
