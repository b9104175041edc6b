#include "parlo_app/core/login_core.h"

#include "parlo_app/core/app_core.h"

namespace parlo {

LoginCore::LoginCore(AppCore& app)
    : app_(app),
      navigation_(std::make_unique<LoginNavigationBloc>()),
      signInEmail_(std::make_unique<tamber::SignInEmailBloc>(app.auth().loginController())),
      signUpEmail_(std::make_unique<tamber::SignUpEmailBloc>(app.auth().loginController())) {}

LoginCore::~LoginCore() {
    app_.auth().stopSingleSignOn();
}

QList<tamber::AnyBlocDefiner> LoginCore::blocDefiners() const {
    return {
        tamber::BlocDefiner<LoginNavigationBloc>{navigation_.get()},
        tamber::BlocDefiner<tamber::SignInEmailBloc>{signInEmail_.get()},
        tamber::BlocDefiner<tamber::SignUpEmailBloc>{signUpEmail_.get()},
    };
}

}  // namespace parlo
