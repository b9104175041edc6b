#include "tamber_auth/openapi/openapi.h"

namespace tamber {

using tamber::rest::Response;

tamber::rest::GeneratedMapping& authGeneratedMapping() {
    static tamber::rest::GeneratedMapping mapping;
    return mapping;
}

Openapi::Openapi(QUrl baseUrl) : client_(std::move(baseUrl), authGeneratedMapping(), {}) {}

std::unique_ptr<Openapi> Openapi::create(QUrl baseUrl) {
    return std::unique_ptr<Openapi>(new Openapi(std::move(baseUrl)));
}

QCoro::Task<Response<V1UserSignInEmailPostResponse>> Openapi::v1UserSignInEmailPost(
    V1UserSignInEmailPostRequestBody body) {
    authGeneratedMapping().registerModel<V1UserSignInEmailPostResponse>();
    auto request = client_.buildRequest("POST", QStringLiteral("/v1/user/sign-in-email"),
                                        JsonValue(body.toJson()));
    co_return co_await client_.execute<V1UserSignInEmailPostResponse>(std::move(request));
}

QCoro::Task<Response<V1UserSignUpEmailPostResponse>> Openapi::v1UserSignUpEmailPost(
    V1UserSignUpEmailPostRequestBody body) {
    authGeneratedMapping().registerModel<V1UserSignUpEmailPostResponse>();
    auto request = client_.buildRequest("POST", QStringLiteral("/v1/user/sign-up-email"),
                                        JsonValue(body.toJson()));
    co_return co_await client_.execute<V1UserSignUpEmailPostResponse>(std::move(request));
}

QCoro::Task<Response<V1UserRefreshSessionPostResponse>> Openapi::v1UserRefreshSessionPost(
    QString sessionToken) {
    authGeneratedMapping().registerModel<V1UserRefreshSessionPostResponse>();
    auto request = client_.buildRequest("POST", QStringLiteral("/v1/user/refresh-session"));
    request.setHeader("Authorization", QByteArrayLiteral("Bearer ") + sessionToken.toUtf8());
    co_return co_await client_.execute<V1UserRefreshSessionPostResponse>(std::move(request));
}

QCoro::Task<Response<bool>> Openapi::v1UserRequestPasswordResetPost(
    V1UserRequestPasswordResetPostRequestBody body) {
    auto request = client_.buildRequest("POST", QStringLiteral("/v1/user/request-password-reset"),
                                        JsonValue(body.toJson()));
    co_return co_await client_.execute<bool>(std::move(request));
}

}  // namespace tamber
