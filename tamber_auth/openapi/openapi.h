#pragma once

#include "tamber_auth/openapi/auth_request_bodies.h"
#include "tamber_auth/openapi/auth_responses.h"

#include "tamber_rest/rest_client.h"

#include <memory>

namespace tamber {

// The auth client's generated mapping, separate from the backend client's.
tamber::rest::GeneratedMapping& authGeneratedMapping();

// Client of the auth service. It has no interceptors: only the session renewal carries a
// credential, the token of the session it extends.
class Openapi {
public:
    static std::unique_ptr<Openapi> create(QUrl baseUrl);

    const QUrl& baseUrl() const { return client_.baseUrl(); }
    tamber::rest::RestClient& client() { return client_; }

    QCoro::Task<tamber::rest::Response<V1UserSignInEmailPostResponse>> v1UserSignInEmailPost(
        V1UserSignInEmailPostRequestBody body);
    QCoro::Task<tamber::rest::Response<V1UserSignUpEmailPostResponse>> v1UserSignUpEmailPost(
        V1UserSignUpEmailPostRequestBody body);
    // Extends the session whose token is given.
    QCoro::Task<tamber::rest::Response<V1UserRefreshSessionPostResponse>> v1UserRefreshSessionPost(
        QString sessionToken);
    QCoro::Task<tamber::rest::Response<bool>> v1UserRequestPasswordResetPost(
        V1UserRequestPasswordResetPostRequestBody body);

private:
    explicit Openapi(QUrl baseUrl);

    tamber::rest::RestClient client_;
};

}  // namespace tamber
