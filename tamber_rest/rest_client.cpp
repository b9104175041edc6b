#include "tamber_rest/rest_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tamber::rest {

class RestClient::Chain final : public RequestChain {
public:
    Chain(RestClient& client, size_t index, RestRequest request)
        : client_(client), index_(index), request_(std::move(request)) {}

    const RestRequest& request() const override { return request_; }

    QCoro::Task<RawResponse> proceed(RestRequest request) override {
        if (index_ < client_.interceptors_.size()) {
            Chain next(client_, index_ + 1, std::move(request));
            auto interceptor = client_.interceptors_[index_];
            co_return co_await interceptor->intercept(next);
        }
        co_return co_await transmit(*client_.network_, std::move(request));
    }

private:
    RestClient& client_;
    size_t index_;
    RestRequest request_;
};

RestClient::RestClient(QUrl baseUrl, const GeneratedMapping& mapping,
                       std::vector<std::shared_ptr<RequestInterceptor>> interceptors)
    : baseUrl_(std::move(baseUrl)),
      converter_(mapping),
      interceptors_(std::move(interceptors)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

RestClient::~RestClient() = default;

QUrl RestClient::buildUrl(const QString& path) const {
    QString basePath = baseUrl_.path();
    while (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    QString operationPath = path;
    while (operationPath.startsWith(QLatin1Char('/'))) {
        operationPath.remove(0, 1);
    }
    QUrl url = baseUrl_;
    url.setPath(basePath + QLatin1Char('/') + operationPath);
    return url;
}

RestRequest RestClient::buildRequest(const QByteArray& method, const QString& path,
                                     const std::optional<tamber::JsonValue>& body) const {
    RestRequest request;
    request.method = method;
    request.url = buildUrl(path);
    if (body) {
        JsonSerializableConverter::encodeBody(request, *body);
    }
    return request;
}

QCoro::Task<RawResponse> RestClient::send(RestRequest request) {
    Chain chain(*this, 0, RestRequest{});
    co_return co_await chain.proceed(std::move(request));
}

QCoro::Task<RawResponse> RestClient::transmit(QNetworkAccessManager& network, RestRequest request) {
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.sendCustomRequest(networkRequest, request.method, request.body),
        [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished()) {
        co_await qCoro(reply.get()).waitForFinished();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Codes below 200 are connection and proxy failures; 301 and 399 protocol failures. The
    // rest only restate an HTTP status, which is an answer, not a failure.
    const bool transportFailed = (error != QNetworkReply::NoError && error < 200) ||
                                 error == QNetworkReply::ProtocolUnknownError ||
                                 error == QNetworkReply::ProtocolFailure || !status.isValid();
    if (transportFailed) {
        throw TransportError(reply->errorString());
    }
    RawResponse response;
    response.statusCode = status.toInt();
    response.reasonPhrase =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}

}  // namespace tamber::rest
