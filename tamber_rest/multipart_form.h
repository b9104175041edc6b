#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tamber::rest {

// type/subtype with optional parameters, as in a Content-Type header.
struct MediaType {
    QString type;
    QString subtype;
    QList<QPair<QString, QString>> parameters;

    // nullopt when the text is not a media type.
    static std::optional<MediaType> parse(const QString& text);
    QString toString() const;
};

// A multipart/form-data body (RFC 7578): text fields and files in the order added.
class MultipartFormData {
public:
    MultipartFormData();
    explicit MultipartFormData(QByteArray boundary);

    void addField(const QString& name, const QString& value);
    void addFile(const QString& name, const QString& fileName, const MediaType& type,
                 const QByteArray& content);

    const QByteArray& boundary() const { return boundary_; }
    QByteArray contentType() const;  // multipart/form-data; boundary=...
    QByteArray encode() const;

private:
    struct Part {
        QByteArray headers;
        QByteArray content;
    };
    QByteArray boundary_;
    QList<Part> parts_;
};

}  // namespace tamber::rest
