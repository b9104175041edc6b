#include "tamber_auth/tamber_authorization_token_request_interceptor.h"

#include <QDebug>

namespace tamber {

bool TamberAuthorizationTokenRequestInterceptor::isExemptPath(const QString& path) {
    static const QLatin1String exempt[] = {
        QLatin1String("sign_in_email"), QLatin1String("sign_up_email"),
        QLatin1String("sign_in_sso"), QLatin1String("request_password_reset")};
    for (const auto& part : exempt) {
        if (path.contains(part)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<tamber::rest::RawResponse> TamberAuthorizationTokenRequestInterceptor::intercept(
    tamber::rest::RequestChain& chain) {
    tamber::rest::RestRequest request = chain.request();
    if (isExemptPath(request.url.path()) || request.hasHeader("Authorization")) {
        co_return co_await chain.proceed(std::move(request));
    }
    std::optional<AuthSession> session = currentSession_();
    if (!session || session->isExpired()) {
        qDebug() << "Session is null or expired, refreshing";
        session = co_await renewSession_();
    }
    if (session) {
        request.setHeader("Authorization", QByteArrayLiteral("Bearer ") + session->token.toUtf8());
    }
    co_return co_await chain.proceed(std::move(request));
}

}  // namespace tamber
