#include "parlo_server/api/parlo_backend_api.h"

namespace parlo {

tamber::rest::GeneratedMapping& backendGeneratedMapping() {
    static tamber::rest::GeneratedMapping mapping;
    return mapping;
}

ParloBackendApi::ParloBackendApi(
    QUrl baseUrl, std::vector<std::shared_ptr<tamber::rest::RequestInterceptor>> list)
    : client_(std::move(baseUrl), backendGeneratedMapping(), std::move(list)) {}

std::unique_ptr<ParloBackendApi> ParloBackendApi::create(
    QUrl baseUrl, std::vector<std::shared_ptr<tamber::rest::RequestInterceptor>> interceptors) {
    return std::unique_ptr<ParloBackendApi>(
        new ParloBackendApi(std::move(baseUrl), std::move(interceptors)));
}

QCoro::Task<tamber::rest::Response<AuthV1UserGetUserGetResponse>>
ParloBackendApi::authV1UserGetUserGet() {
    backendGeneratedMapping().registerModel<AuthV1UserGetUserGetResponse>();
    auto request = client_.buildRequest("GET", QStringLiteral("/auth/v1/user/get_user"));
    co_return co_await client_.execute<AuthV1UserGetUserGetResponse>(std::move(request));
}

QCoro::Task<tamber::rest::Response<UserV1GetUserSettingsGetResponse>>
ParloBackendApi::userV1GetUserSettingsGet() {
    backendGeneratedMapping().registerModel<UserV1GetUserSettingsGetResponse>();
    auto request = client_.buildRequest("GET", QStringLiteral("/user/v1/get_user_settings"));
    co_return co_await client_.execute<UserV1GetUserSettingsGetResponse>(std::move(request));
}

QCoro::Task<tamber::rest::Response<QJsonValue>> ParloBackendApi::userV1UpdateUserSettingsPost(
    UserV1UpdateUserSettingsPostRequestBody body) {
    auto request = client_.buildRequest("POST", QStringLiteral("/user/v1/update_user_settings"),
                                        tamber::JsonValue(body.toJson()));
    co_return co_await client_.execute<QJsonValue>(std::move(request));
}

QCoro::Task<tamber::rest::Response<MainV1SubmitFeedbackPostResponse>>
ParloBackendApi::mainV1SubmitFeedbackPost(MainV1SubmitFeedbackPostRequestBody body) {
    backendGeneratedMapping().registerModel<MainV1SubmitFeedbackPostResponse>();
    auto request = client_.buildRequest("POST", QStringLiteral("/main/v1/submit_feedback"),
                                        tamber::JsonValue(body.toJson()));
    co_return co_await client_.execute<MainV1SubmitFeedbackPostResponse>(std::move(request));
}

}  // namespace parlo
