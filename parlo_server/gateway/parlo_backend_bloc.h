#pragma once

#include "parlo_server/api/parlo_backend_api.h"
#include "parlo_server/gateway/backend_manual_gateway.h"

#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_utils/bloc/bloc_base.h"

#include <QCoroTask>

#include <memory>

class QWidget;

namespace parlo {

// The application's one handle on the transcription backend.
class ParloBackendBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    // The backend client on `backendUrl` with exactly one interceptor: the auth controller's
    // authorization interceptor.
    static QCoro::Task<std::unique_ptr<ParloBackendBloc>> create(
        tamber::TamberAuthApiController& auth, QUrl backendUrl);

    static ParloBackendBloc& of(const QWidget* context);

    tamber::TamberAuthApiController& auth() { return auth_; }
    ParloBackendApi& api() { return *api_; }
    // A new gateway at every call; it keeps nothing between uploads.
    BackendManualGateway manualGateway() { return BackendManualGateway(*api_, auth_); }

private:
    ParloBackendBloc(tamber::TamberAuthApiController& auth, std::unique_ptr<ParloBackendApi> api);

    tamber::TamberAuthApiController& auth_;
    std::unique_ptr<ParloBackendApi> api_;
};

}  // namespace parlo
