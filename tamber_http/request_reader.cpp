#include "tamber_http/request_reader.h"

#include <algorithm>

namespace tamber::http {

namespace {

constexpr QByteArrayView kHeadEnd("\r\n\r\n");

bool isVersion(const QByteArray& version) {
    return version.size() == 8 && version.startsWith("HTTP/1.") && version[7] >= '0' &&
           version[7] <= '9';
}

bool isDigits(const QByteArray& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void RequestReader::append(QByteArrayView bytes) {
    if (error_ != Error::None) {
        return;
    }
    // What has been read goes once per append, not once per request.
    if (start_ > 0) {
        buffer_.remove(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Request> RequestReader::next() {
    if (error_ != Error::None) {
        return std::nullopt;
    }
    if (!pending_) {
        // Go on where the last search stopped, less an end marker that may have been cut.
        const qsizetype from = std::max(start_, scanned_ - (kHeadEnd.size() - 1));
        const qsizetype end = buffer_.indexOf(kHeadEnd, from);
        if (end < 0) {
            scanned_ = buffer_.size();
            // The head needs at least one byte more than what has come.
            if (buffer_.size() - start_ >= limits_.maxHeadBytes) {
                return fail(Error::HeadTooLarge);
            }
            return std::nullopt;
        }
        const qsizetype headEnd = end + kHeadEnd.size();
        if (headEnd - start_ > limits_.maxHeadBytes) {
            return fail(Error::HeadTooLarge);
        }
        if (const Error error = readHead(headEnd); error != Error::None) {
            return fail(error);
        }
    }
    if (buffer_.size() - start_ < bodyLength_) {
        return std::nullopt;
    }
    Request request = std::move(*pending_);
    pending_.reset();
    request.body = buffer_.mid(start_, bodyLength_);
    start_ += bodyLength_;
    scanned_ = start_;
    return request;
}

RequestReader::Error RequestReader::readHead(qsizetype headEnd) {
    // Each line keeps its line break; the blank line that ends the head is left out. A bare LF
    // ends a line too.
    QList<QByteArray> lines = buffer_.mid(start_, headEnd - 2 - start_).split('\n');
    lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.contains('\r') || line.contains('\0')) {
            return Error::MalformedHead;
        }
    }
    const QList<QByteArray> requestLine = lines[0].split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !isVersion(requestLine[2])) {
        return Error::MalformedHead;
    }
    Request request{requestLine[0], requestLine[1], requestLine[2], {}, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No blank in a name: none may stand before the colon, and a line starting with one
        // is an obsolete continuation of the previous field.
        if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t')) {
            return Error::MalformedHead;
        }
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    if (request.header("Transfer-Encoding")) {
        return Error::TransferEncoding;
    }
    // Digits only, and several fields must agree: two parsers must never disagree on where
    // the body ends.
    std::optional<qint64> length;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (!isDigits(value)) {
            return Error::InvalidContentLength;
        }
        bool fits = false;
        const qint64 parsed = value.toLongLong(&fits);
        if (!fits) {
            return Error::BodyTooLarge;
        }
        if (length && *length != parsed) {
            return Error::InvalidContentLength;
        }
        length = parsed;
    }
    if (length.value_or(0) > limits_.maxBodyBytes) {
        return Error::BodyTooLarge;
    }
    pending_ = std::move(request);
    bodyLength_ = length.value_or(0);
    start_ = headEnd;
    scanned_ = headEnd;
    return Error::None;
}

std::optional<Request> RequestReader::fail(Error error) {
    error_ = error;
    buffer_ = QByteArray();
    pending_.reset();
    return std::nullopt;
}

int RequestReader::status(Error error) {
    switch (error) {
        case Error::None:
            return 200;
        case Error::MalformedHead:
        case Error::InvalidContentLength:
            return 400;
        case Error::HeadTooLarge:
            return 431;
        case Error::BodyTooLarge:
            return 413;
        case Error::TransferEncoding:
            return 501;
    }
    return 400;
}

QByteArray RequestReader::message(Error error) {
    switch (error) {
        case Error::None:
            return {};
        case Error::MalformedHead:
            return "Malformed request";
        case Error::HeadTooLarge:
            return "Request header too large";
        case Error::InvalidContentLength:
            return "Invalid Content-Length";
        case Error::BodyTooLarge:
            return "Request body too large";
        case Error::TransferEncoding:
            return "Only bodies with a Content-Length are supported";
    }
    return {};
}

}  // namespace tamber::http
