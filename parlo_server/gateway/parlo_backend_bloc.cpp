#include "parlo_server/gateway/parlo_backend_bloc.h"

#include "tamber_utils/bloc/bloc_provider.h"

namespace parlo {

ParloBackendBloc::ParloBackendBloc(tamber::TamberAuthApiController& auth,
                                   std::unique_ptr<ParloBackendApi> api)
    : auth_(auth), api_(std::move(api)) {}

QCoro::Task<std::unique_ptr<ParloBackendBloc>> ParloBackendBloc::create(
    tamber::TamberAuthApiController& auth, QUrl backendUrl) {
    std::vector<std::shared_ptr<tamber::rest::RequestInterceptor>> interceptors{
        auth.createAuthorizationInterceptor()};
    auto api = ParloBackendApi::create(std::move(backendUrl), std::move(interceptors));
    co_return std::unique_ptr<ParloBackendBloc>(new ParloBackendBloc(auth, std::move(api)));
}

ParloBackendBloc& ParloBackendBloc::of(const QWidget* context) {
    return tamber::BlocProvider<ParloBackendBloc>::of(context);
}

}  // namespace parlo
