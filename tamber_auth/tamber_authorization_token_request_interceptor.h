#pragma once

#include "tamber_auth/session/auth_session.h"

#include "tamber_rest/request_interceptor.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tamber {

// Puts the session's bearer token on each backend request, renewing an expired or missing
// session first. Sign-in style paths are left alone, as is a request that already carries an
// Authorization header.
class TamberAuthorizationTokenRequestInterceptor final : public tamber::rest::RequestInterceptor {
public:
    using CurrentSession = std::function<std::optional<AuthSession>()>;
    using RenewSession = std::function<QCoro::Task<std::optional<AuthSession>>()>;

    TamberAuthorizationTokenRequestInterceptor(CurrentSession currentSession,
                                               RenewSession renewSession)
        : currentSession_(std::move(currentSession)), renewSession_(std::move(renewSession)) {}

    QCoro::Task<tamber::rest::RawResponse> intercept(tamber::rest::RequestChain& chain) override;

    // Plain substring tests on the URL path (with underscores).
    static bool isExemptPath(const QString& path);

private:
    CurrentSession currentSession_;
    RenewSession renewSession_;
};

}  // namespace tamber
