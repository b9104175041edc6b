#pragma once

#include "tamber_rest/custom_json_decoder.h"
#include "tamber_rest/instant.h"
#include "tamber_rest/rest_request.h"

#include "tamber_utils/json/ordered_json.h"

#include <type_traits>

namespace tamber::rest {

// Encodes request bodies and converts answers of a generated client.
class JsonSerializableConverter {
public:
    explicit JsonSerializableConverter(const GeneratedMapping& mapping) : decoder_(mapping) {}

    // JSON text with "content-type: application/json" unless the request has a content type.
    static void encodeBody(RestRequest& request, const tamber::JsonValue& body);

    // Only 2xx answers are converted; others carry the raw text as their error.
    template <typename T>
    Response<T> convertResponse(const RawResponse& raw) const {
        Response<T> response;
        response.statusCode = raw.statusCode;
        response.reasonPhrase = raw.reasonPhrase;
        if (!raw.isSuccessful()) {
            response.error = QString::fromUtf8(raw.body);
            return response;
        }
        if (raw.body.isEmpty()) {
            return response;
        }
        response.body = convertBody<T>(raw.body);
        return response;
    }

    template <typename T>
    T convertBody(const QByteArray& body) const {
        const QString text = QString::fromUtf8(body);
        if constexpr (std::is_same_v<T, QString>) {
            return text;
        } else if constexpr (std::is_same_v<T, Instant>) {
            QString unquoted = text;
            unquoted.remove(QLatin1Char('"'));
            const auto instant = Instant::parseIso8601(unquoted);
            if (!instant) {
                throw DecodingError(QStringLiteral("Invalid date format"));
            }
            return *instant;
        } else {
            return decoder_.decode<T>(parseJson(body));
        }
    }

    const CustomJsonDecoder& decoder() const { return decoder_; }

    // Any JSON text, scalars included.
    static QJsonValue parseJson(const QByteArray& body);

private:
    CustomJsonDecoder decoder_;
};

}  // namespace tamber::rest
