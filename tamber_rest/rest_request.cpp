#include "tamber_rest/rest_request.h"

namespace tamber::rest {

std::optional<QByteArray> findHeader(const HeaderList& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

void RestRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&](const QPair<QByteArray, QByteArray>& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append({name, value});
}

}  // namespace tamber::rest
