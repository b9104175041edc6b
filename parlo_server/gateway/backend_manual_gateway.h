#pragma once

#include "parlo_server/api/parlo_backend_api.h"
#include "parlo_server/gateway/transcript_models.h"

#include "tamber_auth/tamber_auth_api_controller.h"

#include <stdexcept>

namespace parlo {

// A rejected upload; the text names the operation and the HTTP status.
class BackendGatewayError : public std::runtime_error {
public:
    explicit BackendGatewayError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The two uploads that carry audio, as multipart/form-data on a fresh connection each. An
// expired session is renewed first, as for every other request, so that a dictation is never
// refused for a token a renewal would have replaced.
class BackendManualGateway {
public:
    BackendManualGateway(ParloBackendApi& api, tamber::TamberAuthApiController& auth)
        : api_(api), auth_(auth) {}

    // POST <base>/main/v1/transcribe
    QCoro::Task<MainCreateTranscriptResult> createTranscript(MainCreateTranscriptBody body);
    // POST <base>/main/v1/submit_for_training
    QCoro::Task<MainSubmitForTrainingResult> submitForTraining(MainSubmitForTrainingBody body);

private:

    ParloBackendApi& api_;
    tamber::TamberAuthApiController& auth_;
};

}  // namespace parlo
