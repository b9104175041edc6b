#pragma once

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "tamber_auth/forms/sign_in_email_bloc.h"
#include "tamber_auth/forms/sign_up_email_bloc.h"
#include "tamber_utils/bloc/multi_bloc_provider.h"

#include <memory>

namespace parlo {

class AppCore;

// The signed-out app's state holders. A new one is built each time the signed-out state is
// entered; when it goes, single sign-ons still open in the browser are stopped.
class LoginCore {
public:
    explicit LoginCore(AppCore& app);
    ~LoginCore();
    LoginCore(const LoginCore&) = delete;
    LoginCore& operator=(const LoginCore&) = delete;

    LoginNavigationBloc& navigation() const { return *navigation_; }
    tamber::SignInEmailBloc& signInEmail() const { return *signInEmail_; }
    tamber::SignUpEmailBloc& signUpEmail() const { return *signUpEmail_; }

    QList<tamber::AnyBlocDefiner> blocDefiners() const;

private:
    AppCore& app_;
    std::unique_ptr<LoginNavigationBloc> navigation_;
    std::unique_ptr<tamber::SignInEmailBloc> signInEmail_;
    std::unique_ptr<tamber::SignUpEmailBloc> signUpEmail_;
};

inline std::unique_ptr<LoginCore> buildLoginCore(AppCore& app) {
    return std::make_unique<LoginCore>(app);
}

}  // namespace parlo
