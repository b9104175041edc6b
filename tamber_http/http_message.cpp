#include "tamber_http/http_message.h"

#include <QHash>

namespace tamber::http {

std::optional<QByteArray> headerValue(const HeaderList& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QByteArray reasonPhrase(int status) {
    static const QHash<int, QByteArray> phrases{
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {302, "Found"},
        {303, "See Other"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {411, "Length Required"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {422, "Unprocessable Entity"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {503, "Service Unavailable"},
    };
    return phrases.value(status, "Unknown");
}

QByteArray formatResponse(int status, const HeaderList& headers, const QByteArray& body, bool close,
                          const QByteArray& reason) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                          (reason.isEmpty() ? reasonPhrase(status) : reason) + "\r\n";
    for (const auto& [name, value] : headers) {
        response += name + ": " + value + "\r\n";
    }
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close) {
        response += "Connection: close\r\n";
    }
    return response + "\r\n" + body;
}

}  // namespace tamber::http
