#include "devserver/request_log.h"

#include "devserver/http/multipart_parser.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace parlo::devserver {

namespace {

// Longer text fields are cut: one line stays readable, and a huge field cannot fill the disk.
constexpr qsizetype kMaxFieldLength = 2000;

// Field names whose values may be credentials; such fields are left out altogether.
bool mayHoldSecret(const QString& name) {
    static const QStringList parts{QStringLiteral("token"),  QStringLiteral("password"),
                                   QStringLiteral("secret"), QStringLiteral("session"),
                                   QStringLiteral("cookie"), QStringLiteral("auth"),
                                   QStringLiteral("key")};
    static const QStringList names{QStringLiteral("code"), QStringLiteral("state")};
    const QString lower = name.toLower();
    return names.contains(lower) || std::any_of(parts.begin(), parts.end(), [&](const QString& p) {
               return lower.contains(p);
           });
}

// The names of the query's name=value items. A bare item may itself be a secret, so only
// named ones count.
QJsonArray queryNames(const QByteArray& target) {
    QJsonArray names;
    const qsizetype question = target.indexOf('?');
    if (question < 0) {
        return names;
    }
    for (const QByteArray& item : target.mid(question + 1).split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals > 0) {
            QByteArray name = item.left(equals);
            name.replace('+', ' ');
            names.append(QUrl::fromPercentEncoding(name));
        }
    }
    return names;
}

std::optional<QString> asText(const FormPart& part) {
    if (part.fileName ||
        (part.contentType && !part.contentType->trimmed().toLower().startsWith("text/"))) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(part.content);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    if (text.size() > kMaxFieldLength) {
        text = text.left(kMaxFieldLength) + QChar(0x2026);
    }
    return text;
}

// Adds "fields" (text parts) and "files" (everything else, by size) of a multipart body.
void addUpload(const HttpRequest& request, QJsonObject& entry) {
    const QByteArray contentType = request.header("Content-Type").value_or(QByteArray());
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        return;
    }
    const auto parts = parseMultipartForm(contentType, request.body, nullptr);
    if (!parts) {
        return;
    }
    QJsonObject fields;
    QJsonObject files;
    for (const FormPart& part : *parts) {
        if (mayHoldSecret(part.name)) {
            continue;
        }
        if (const auto text = asText(part)) {
            fields.insert(part.name, *text);
            continue;
        }
        QJsonObject file{{QStringLiteral("bytes"), qint64(part.content.size())}};
        if (part.fileName) {
            file.insert(QStringLiteral("filename"), *part.fileName);
        }
        if (part.contentType) {
            file.insert(QStringLiteral("content_type"), QString::fromUtf8(*part.contentType));
        }
        files.insert(part.name, file);
    }
    entry.insert(QStringLiteral("fields"), fields);
    if (!files.isEmpty()) {
        entry.insert(QStringLiteral("files"), files);
    }
}

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

}  // namespace

QJsonObject requestLogEntry(const HttpRequest& request, const HttpResponse& response) {
    QJsonObject entry{{QStringLiteral("time"), now()},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), request.path},
                      {QStringLiteral("status"), response.status}};
    if (const QJsonArray names = queryNames(request.target); !names.isEmpty()) {
        entry.insert(QStringLiteral("query"), names);
    }
    if (response.delay.count() > 0) {
        entry.insert(QStringLiteral("delay_ms"), qint64(response.delay.count()));
    }
    addUpload(request, entry);
    return entry;
}

QJsonObject refusedRequestLogEntry(int status, const QByteArray& message) {
    return {{QStringLiteral("time"), now()},
            {QStringLiteral("status"), status},
            {QStringLiteral("error"), QString::fromUtf8(message)}};
}

bool RequestLogFile::open(const QString& path, QString* error) {
    file_.setFileName(path);
    // Upload fields are what people dictated: a new file is for its owner only.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error) {
            *error = file_.errorString();
        }
        return false;
    }
    return true;
}

void RequestLogFile::write(const QJsonObject& entry) {
    file_.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    file_.flush();
}

}  // namespace parlo::devserver
