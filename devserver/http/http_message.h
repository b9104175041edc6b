#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace parlo::devserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

std::optional<QByteArray> headerValue(const HeaderList& headers, QByteArrayView name);

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent, with the query
    QString path;       // decoded, without the query
    HeaderList headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const {
        return headerValue(headers, name);
    }
};

struct HttpResponse {
    int status = 200;
    QByteArray reason;  // the standard phrase when empty
    HeaderList headers;
    QByteArray body;
    // Written to the socket instead of a formed answer, for peers that misbehave on purpose.
    std::optional<QByteArray> raw;
    bool closeAfter = false;

    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse text(int status, const QByteArray& body);
};

QByteArray standardReasonPhrase(int status);

}  // namespace parlo::devserver
