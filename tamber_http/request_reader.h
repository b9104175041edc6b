#pragma once

#include "tamber_http/http_message.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tamber::http {

// Cuts the bytes of one connection into HTTP/1.1 requests: request line, header fields and a
// body of Content-Length bytes. Both sizes are bounded, so a peer cannot make it hold more
// than the limits allow, and each byte is scanned once however the stream is split.
//
// After each append(), call next() until it yields nothing; that is also when the limits are
// checked. Once the reader has failed it stays failed: the stream cannot be trusted after a
// request that was not understood.
class RequestReader {
public:
    struct Limits {
        // Request line and header fields, with the blank line that ends them.
        qsizetype maxHeadBytes = 16 * 1024;
        qint64 maxBodyBytes = 0;
    };

    enum class Error {
        None,
        MalformedHead,
        HeadTooLarge,
        InvalidContentLength,
        BodyTooLarge,
        TransferEncoding,  // only Content-Length bodies are read
    };

    explicit RequestReader(Limits limits) : limits_(limits) {}

    void append(QByteArrayView bytes);
    // The next complete request in the order sent; nothing while it is incomplete, or after a
    // failure.
    std::optional<Request> next();
    Error error() const { return error_; }
    // The request whose head has been read and whose body is still arriving, without the body;
    // lets a server refuse it before taking the body in.
    const Request* pendingHead() const { return pending_ ? &*pending_ : nullptr; }
    qint64 pendingBodyLength() const { return pending_ ? bodyLength_ : 0; }
    // Bytes of a request not yet complete have arrived.
    bool hasPartialRequest() const { return pending_ || buffer_.size() > start_; }

    // The status and a short text a server answers a failure with.
    static int status(Error error);
    static QByteArray message(Error error);

private:
    std::optional<Request> fail(Error error);
    Error readHead(qsizetype headEnd);

    Limits limits_;
    QByteArray buffer_;
    qsizetype start_ = 0;             // where the unread part of the buffer begins
    qsizetype scanned_ = 0;           // searched for the end of the head up to here
    std::optional<Request> pending_;  // its head is read, its body not yet complete
    qint64 bodyLength_ = 0;
    Error error_ = Error::None;
};

}  // namespace tamber::http
