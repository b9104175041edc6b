#pragma once

#include "tamber_rest/json_serializable_converter.h"
#include "tamber_rest/request_interceptor.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tamber::rest {

// The runtime under a generated client: forms URLs and JSON bodies, runs the request
// interceptors in order, sends over HTTP and converts the answer. No time-outs, no retries.
class RestClient {
public:
    RestClient(QUrl baseUrl, const GeneratedMapping& mapping,
               std::vector<std::shared_ptr<RequestInterceptor>> interceptors);
    ~RestClient();
    RestClient(const RestClient&) = delete;
    RestClient& operator=(const RestClient&) = delete;

    const QUrl& baseUrl() const { return baseUrl_; }
    const JsonSerializableConverter& converter() const { return converter_; }

    // Exactly one "/" between the base path and the operation's path.
    QUrl buildUrl(const QString& path) const;
    RestRequest buildRequest(const QByteArray& method, const QString& path,
                             const std::optional<tamber::JsonValue>& body = std::nullopt) const;

    // Through the interceptors, then over the network. Fails only for transport errors.
    QCoro::Task<RawResponse> send(RestRequest request);

    template <typename T>
    QCoro::Task<Response<T>> execute(RestRequest request) {
        const RawResponse raw = co_await send(std::move(request));
        co_return converter_.convertResponse<T>(raw);
    }

    // Sends one request as it is on `network`; shared with the hand-built uploads.
    static QCoro::Task<RawResponse> transmit(QNetworkAccessManager& network, RestRequest request);

private:
    class Chain;

    QUrl baseUrl_;
    JsonSerializableConverter converter_;
    std::vector<std::shared_ptr<RequestInterceptor>> interceptors_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace tamber::rest
