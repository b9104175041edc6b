#pragma once

#include "tamber_http/request_reader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace tamber::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request and answers each one
// through a handler. Every answer closes its connection.
class LoopbackHttpPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                      // path and query as sent
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;

        QByteArray path() const;
        QString queryValue(const QString& name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        http::HeaderList extraHeaders;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackHttpPeer(QObject* parent = nullptr);
    ~LoopbackHttpPeer() override;

    // Throws when it cannot listen.
    void start();
    // Stops listening; later connections to the port are refused.
    void close();
    QUrl baseUrl() const;
    quint16 port() const;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const QList<Request>& requests() const { return requests_; }
    QList<Request> requestsTo(const QByteArray& path) const;

Q_SIGNALS:
    void requestReceived();

private:
    void onReadyRead(QTcpSocket* socket);

    QTcpServer* server_;
    Handler handler_;
    QList<Request> requests_;
    QHash<QTcpSocket*, http::RequestReader> readers_;
    quint16 port_ = 0;
};

}  // namespace tamber::testing
