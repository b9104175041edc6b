#include "devserver/http/multipart_parser.h"

namespace parlo::devserver {

namespace {

// Reads name="value" or name=value parameters of a header value after its first ";".
std::optional<QByteArray> parameter(const QByteArray& headerValue, const QByteArray& name) {
    qsizetype pos = headerValue.indexOf(';');
    while (pos >= 0 && pos < headerValue.size()) {
        ++pos;
        while (pos < headerValue.size() && headerValue[pos] == ' ') {
            ++pos;
        }
        const qsizetype equals = headerValue.indexOf('=', pos);
        if (equals < 0) {
            return std::nullopt;
        }
        const QByteArray key = headerValue.mid(pos, equals - pos).trimmed().toLower();
        pos = equals + 1;
        QByteArray value;
        if (pos < headerValue.size() && headerValue[pos] == '"') {
            ++pos;
            while (pos < headerValue.size() && headerValue[pos] != '"') {
                if (headerValue[pos] == '\\' && pos + 1 < headerValue.size()) {
                    ++pos;
                }
                value += headerValue[pos++];
            }
            ++pos;  // closing quote
            pos = headerValue.indexOf(';', pos);
        } else {
            const qsizetype end = headerValue.indexOf(';', pos);
            value = headerValue.mid(pos, end < 0 ? -1 : end - pos).trimmed();
            pos = end;
        }
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray& contentType,
                                                  const QByteArray& body, QString* error) {
    auto fail = [error](const char* message) -> std::optional<QList<FormPart>> {
        if (error) {
            *error = QString::fromLatin1(message);
        }
        return std::nullopt;
    };
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        return fail("content type is not multipart/form-data");
    }
    const auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty() || boundary->size() > 70) {
        return fail("missing or invalid boundary");
    }
    const QByteArray delimiter = "--" + *boundary;
    if (!body.startsWith(delimiter)) {
        return fail("body does not start with the boundary");
    }
    QList<FormPart> parts;
    qsizetype pos = delimiter.size();
    while (true) {
        if (body.mid(pos, 2) == "--") {
            return parts;  // closing delimiter
        }
        if (body.mid(pos, 2) != "\r\n") {
            return fail("boundary not followed by CRLF");
        }
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0) {
            return fail("part headers do not end");
        }
        FormPart part;
        std::optional<QByteArray> disposition;
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon <= 0) {
                return fail("malformed part header");
            }
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                disposition = value;
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        if (!disposition || !disposition->toLower().startsWith("form-data")) {
            return fail("part without form-data disposition");
        }
        const auto name = parameter(*disposition, "name");
        if (!name) {
            return fail("part without name");
        }
        part.name = QString::fromUtf8(*name);
        if (const auto fileName = parameter(*disposition, "filename")) {
            part.fileName = QString::fromUtf8(*fileName);
        }
        const qsizetype contentStart = headerEnd + 4;
        const qsizetype next = body.indexOf("\r\n" + delimiter, contentStart);
        if (next < 0) {
            return fail("part does not end with the boundary");
        }
        part.content = body.mid(contentStart, next - contentStart);
        parts.append(part);
        pos = next + 2 + delimiter.size();
    }
}

}  // namespace parlo::devserver
