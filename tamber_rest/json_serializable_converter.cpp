#include "tamber_rest/json_serializable_converter.h"

#include <QJsonDocument>

namespace tamber::rest {

namespace detail {
QString jsonKindName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("bool");
        case QJsonValue::Double:
            return QStringLiteral("number");
        case QJsonValue::String:
            return QStringLiteral("String");
        case QJsonValue::Array:
            return QStringLiteral("List");
        case QJsonValue::Object:
            return QStringLiteral("Map");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("undefined");
}
}  // namespace detail

void JsonSerializableConverter::encodeBody(RestRequest& request, const tamber::JsonValue& body) {
    request.body = body.toJsonBytes();
    if (!request.hasHeader("content-type")) {
        request.headers.append(
            {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    }
}

QJsonValue JsonSerializableConverter::parseJson(const QByteArray& body) {
    // QJsonDocument takes only objects and arrays at the top level; wrapping admits scalars.
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArrayLiteral("[") + body + QByteArrayLiteral("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1) {
        throw DecodingError(QStringLiteral("The answer is not valid JSON"));
    }
    return document.array().at(0);
}

}  // namespace tamber::rest
