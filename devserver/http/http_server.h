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
class QTimer;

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
// may say to send it later, or be the result of work that finishes later. What one peer can make it hold is bounded: the connections, the
// time a connection may stay without progress, the bodies being read, and the answers a peer
// has not taken yet (its connection is not read meanwhile).
class HttpServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        // A request must arrive (its head at once, its body making progress) and an answer be
        // taken within this; an idle kept-alive connection is closed after it.
        std::chrono::milliseconds idleTimeout{60'000};
        // Connections beyond this are closed as soon as they are accepted.
        int maxConnections = 256;
        // Larger bodies are refused with 413 from their Content-Length, before they are read.
        qint64 maxBodyBytes = 256LL * 1024 * 1024;
        // The bodies being read on all connections together; a request that would go beyond
        // is refused with 503.
        qint64 maxBufferedBodyBytes = 512LL * 1024 * 1024;
    };

    // Answers at once, without running the event loop.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Looks at a request whose body has not been read yet (`body` is empty) and returns an
    // answer when it is to be refused; the connection ends after that answer.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Takes effect for connections accepted afterwards.
    void setOptions(const Options& options) { options_ = options; }
    const Options& options() const { return options_; }
    void setHeadCheck(HeadCheck check) { headCheck_ = std::move(check); }

    // Port 0 lets the system choose. Returns false when the port cannot be bound.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const;  // http://127.0.0.1:<port>
    // Body bytes being read on all connections, as counted against maxBufferedBodyBytes.
    qint64 bufferedBodyBytes() const { return reservedBodyBytes_; }

Q_SIGNALS:
    // A request that could not be read was answered with this status; the connection ends.
    void refused(int status, const QByteArray& message);
    // A connection is not read until its peer takes the answers already written.
    void readingPaused();

private:
    struct Connection {
        tamber::http::RequestReader reader;
        QTimer* timer = nullptr;  // owned by the socket
        qint64 reserved = 0;      // body bytes counted against maxBufferedBodyBytes
        bool checked = false;     // the head pending in the reader has passed the head check
        bool waiting = false;     // a delayed answer is due; the requests after it wait for it
        bool closing = false;     // the last answer is written; what still comes is dropped
    };

    void onNewConnection();
    // Reads and answers what the connection allows now.
    void pump(QTcpSocket* socket);
    // False when the request was refused.
    bool admit(QTcpSocket* socket, Connection& connection, const tamber::http::Request& head,
               bool bodyRead);
    void answer(QTcpSocket* socket, Connection& connection, tamber::http::Request request);
    // Writes the answer now, or after its delay or its deferred work; the requests after it on
    // the connection wait meanwhile. True when it was written now.
    bool send(QTcpSocket* socket, Connection& connection, HttpResponse response, bool close);
    void refuse(QTcpSocket* socket, const HttpResponse& response);
    void onTimeout(QTcpSocket* socket);
    void onBytesWritten(QTcpSocket* socket);
    void release(Connection& connection);
    void write(QTcpSocket* socket, const HttpResponse& response, bool close);
    void forget(QTcpSocket* socket);

    Handler handler_;
    HeadCheck headCheck_;
    Options options_;
    QTcpServer* server_;
    QHash<QTcpSocket*, Connection> connections_;
    qint64 reservedBodyBytes_ = 0;
};

}  // namespace parlo::devserver
