#pragma once

#include "parlo_server/models/feedback_models.h"
#include "parlo_server/models/user_models.h"
#include "tamber_rest/rest_client.h"

#include <QJsonValue>

#include <memory>
#include <vector>

namespace parlo {

// The backend client's generated mapping, shared by every ParloBackendApi in the process.
tamber::rest::GeneratedMapping& backendGeneratedMapping();

// Client of the transcription backend's JSON operations. Answers outside 200-299 come back as
// responses with an error value; only transport and decoding failures throw.
class ParloBackendApi {
public:
    static std::unique_ptr<ParloBackendApi> create(
        QUrl baseUrl,
        std::vector<std::shared_ptr<tamber::rest::RequestInterceptor>> interceptors = {});

    const QUrl& baseUrl() const { return client_.baseUrl(); }
    tamber::rest::RestClient& client() { return client_; }

    // GET /auth/v1/user/get_user
    QCoro::Task<tamber::rest::Response<AuthV1UserGetUserGetResponse>> authV1UserGetUserGet();
    // GET /user/v1/get_user_settings
    QCoro::Task<tamber::rest::Response<UserV1GetUserSettingsGetResponse>>
    userV1GetUserSettingsGet();
    // POST /user/v1/update_user_settings; the answer is any JSON and not interpreted.
    QCoro::Task<tamber::rest::Response<QJsonValue>> userV1UpdateUserSettingsPost(
        UserV1UpdateUserSettingsPostRequestBody body);
    // POST /main/v1/submit_feedback
    QCoro::Task<tamber::rest::Response<MainV1SubmitFeedbackPostResponse>> mainV1SubmitFeedbackPost(
        MainV1SubmitFeedbackPostRequestBody body);

private:
    ParloBackendApi(QUrl baseUrl,
                    std::vector<std::shared_ptr<tamber::rest::RequestInterceptor>> list);

    tamber::rest::RestClient client_;
};

}  // namespace parlo
