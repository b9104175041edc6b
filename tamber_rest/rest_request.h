#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace tamber::rest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Header names compare without regard to case, as HTTP defines them.
std::optional<QByteArray> findHeader(const HeaderList& headers, QByteArrayView name);

// A request as it passes the interceptors: the body is already encoded.
struct RestRequest {
    QByteArray method;
    QUrl url;
    HeaderList headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const {
        return findHeader(headers, name);
    }
    bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
    // Replaces every header of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
};

// What came back over the wire, whatever the status.
struct RawResponse {
    int statusCode = 0;
    QByteArray reasonPhrase;
    HeaderList headers;
    QByteArray body;

    bool isSuccessful() const { return statusCode >= 200 && statusCode <= 299; }
};

// An operation's result. A status outside 200-299 is not an error of the call: it comes back
// here without a body and with the raw answer text as `error`.
template <typename T>
struct Response {
    int statusCode = 0;
    QByteArray reasonPhrase;
    std::optional<T> body;
    std::optional<QString> error;

    bool isSuccessful() const { return statusCode >= 200 && statusCode <= 299; }
};

}  // namespace tamber::rest
