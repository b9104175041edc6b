#include "tamber_rest/multipart_form.h"

#include <QRandomGenerator>

namespace tamber::rest {

namespace {

bool isTokenChar(QChar c) {
    if (c.unicode() > 127 || c.unicode() <= 32) {
        return false;
    }
    return c.isLetterOrNumber() || QStringLiteral("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

QString readToken(const QString& text, qsizetype& pos) {
    const qsizetype start = pos;
    while (pos < text.size() && isTokenChar(text[pos])) {
        ++pos;
    }
    return text.mid(start, pos - start);
}

void skipSpace(const QString& text, qsizetype& pos) {
    while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('\t'))) {
        ++pos;
    }
}

// Quotes and line breaks would end the header value early.
QByteArray escapeHeaderValue(const QString& value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace("\r\n", "%0D%0A").replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
    return bytes;
}

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() > 127) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<MediaType> MediaType::parse(const QString& text) {
    qsizetype pos = 0;
    skipSpace(text, pos);
    MediaType media;
    media.type = readToken(text, pos).toLower();
    if (media.type.isEmpty() || pos >= text.size() || text[pos] != QLatin1Char('/')) {
        return std::nullopt;
    }
    ++pos;
    media.subtype = readToken(text, pos).toLower();
    if (media.subtype.isEmpty()) {
        return std::nullopt;
    }
    skipSpace(text, pos);
    while (pos < text.size()) {
        if (text[pos] != QLatin1Char(';')) {
            return std::nullopt;
        }
        ++pos;
        skipSpace(text, pos);
        const QString name = readToken(text, pos);
        if (name.isEmpty() || pos >= text.size() || text[pos] != QLatin1Char('=')) {
            return std::nullopt;
        }
        ++pos;
        QString value;
        if (pos < text.size() && text[pos] == QLatin1Char('"')) {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                const QChar c = text[pos++];
                if (c == QLatin1Char('\\') && pos < text.size()) {
                    value.append(text[pos++]);
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    value.append(c);
                }
            }
            if (!closed) {
                return std::nullopt;
            }
        } else {
            value = readToken(text, pos);
            if (value.isEmpty()) {
                return std::nullopt;
            }
        }
        media.parameters.append({name.toLower(), value});
        skipSpace(text, pos);
    }
    return media;
}

QString MediaType::toString() const {
    QString text = type + QLatin1Char('/') + subtype;
    for (const auto& [name, value] : parameters) {
        text += QStringLiteral("; ") + name + QLatin1Char('=');
        if (isToken(value)) {
            text += value;
        } else {
            QString quoted = value;
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('"'), QStringLiteral("\\\""));
            text += QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return text;
}

MultipartFormData::MultipartFormData() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    boundary_ = QByteArrayLiteral("parlo-form-boundary-");
    for (int i = 0; i < 40; ++i) {
        boundary_.append(alphabet[QRandomGenerator::global()->bounded(62)]);
    }
}

MultipartFormData::MultipartFormData(QByteArray boundary) : boundary_(std::move(boundary)) {}

void MultipartFormData::addField(const QString& name, const QString& value) {
    QByteArray headers = QByteArrayLiteral("content-disposition: form-data; name=\"") +
                         escapeHeaderValue(name) + QByteArrayLiteral("\"\r\n");
    if (!isAscii(value)) {
        headers += QByteArrayLiteral("content-type: text/plain; charset=utf-8\r\n");
    }
    parts_.append({headers, value.toUtf8()});
}

void MultipartFormData::addFile(const QString& name, const QString& fileName, const MediaType& type,
                                const QByteArray& content) {
    const QByteArray headers = QByteArrayLiteral("content-disposition: form-data; name=\"") +
                               escapeHeaderValue(name) + QByteArrayLiteral("\"; filename=\"") +
                               escapeHeaderValue(fileName) + QByteArrayLiteral("\"\r\n") +
                               QByteArrayLiteral("content-type: ") + type.toString().toUtf8() +
                               QByteArrayLiteral("\r\n");
    parts_.append({headers, content});
}

QByteArray MultipartFormData::contentType() const {
    return QByteArrayLiteral("multipart/form-data; boundary=") + boundary_;
}

QByteArray MultipartFormData::encode() const {
    QByteArray body;
    for (const Part& part : parts_) {
        body += QByteArrayLiteral("--") + boundary_ + QByteArrayLiteral("\r\n");
        body += part.headers;
        body += QByteArrayLiteral("\r\n");
        body += part.content;
        body += QByteArrayLiteral("\r\n");
    }
    body += QByteArrayLiteral("--") + boundary_ + QByteArrayLiteral("--\r\n");
    return body;
}

}  // namespace tamber::rest
