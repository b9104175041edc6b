#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

namespace tamber::http {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header of this name, compared without regard to case.
std::optional<QByteArray> headerValue(const HeaderList& headers, QByteArrayView name);

struct Request {
    QByteArray method;
    QByteArray target;   // as sent, with the query
    QByteArray version;  // "HTTP/1.0" or "HTTP/1.1"
    HeaderList headers;  // in the order sent, names as sent
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const {
        return headerValue(headers, name);
    }
};

// The standard phrase of a status code; "Unknown" for one without.
QByteArray reasonPhrase(int status);

// An HTTP/1.1 response: status line (with the standard phrase when `reason` is empty),
// `headers`, Content-Length, and "Connection: close" when the connection ends after it.
QByteArray formatResponse(int status, const HeaderList& headers, const QByteArray& body, bool close,
                          const QByteArray& reason = {});

}  // namespace tamber::http
