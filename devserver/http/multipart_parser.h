#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace parlo::devserver {

struct FormPart {
    QString name;
    std::optional<QString> fileName;
    std::optional<QByteArray> contentType;
    QByteArray content;
};

// Parses a multipart/form-data body (RFC 7578). nullopt for anything malformed; `error` then
// says what.
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray& contentType,
                                                  const QByteArray& body, QString* error);

}  // namespace parlo::devserver
