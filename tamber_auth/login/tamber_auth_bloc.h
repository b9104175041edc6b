#pragma once

#include "tamber_auth/login/tamber_auth_login_controller.h"
#include "tamber_auth/tamber_auth_api_controller.h"

#include "tamber_utils/bloc/bloc_base.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/storage/key_value_store.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace tamber {

// The auth package's root: the API controller with the session subject, and the login
// controller on top of it. Created once per process.
class TamberAuthBloc : public BlocBase {
    Q_OBJECT
public:
    // Starts reading the stored session at once.
    static std::unique_ptr<TamberAuthBloc> create(QUrl authBaseUrl,
                                                  KeyValueStore& credentialsStore);
    static TamberAuthBloc& of(const QWidget* context) {
        return BlocProvider<TamberAuthBloc>::of(context);
    }

    TamberAuthApiController& apiController() const { return *apiController_; }
    TamberAuthLoginController& loginController() const { return *loginController_; }

    // Stops every single-sign-on receiver still listening, so that an abandoned attempt in
    // the browser can no longer sign anybody in.
    void stopSingleSignOn();
    int openSingleSignOnReceivers() const;

private:
    TamberAuthBloc(QUrl authBaseUrl, KeyValueStore& credentialsStore);

    TamberAuthApiController* apiController_;
    TamberAuthLoginController* loginController_;
};

// Hands a web address to the system browser.
using UrlOpener = std::function<void(const QUrl&)>;
void openInSystemBrowser(const QUrl& url);

// Starts a single sign-on in the browser; its redirect lands on a new loopback receiver, and a
// session that arrives there is signed in. Returns once the browser has been asked to open the
// page; fails when no receiver can listen. A failed or abandoned sign-on changes nothing.
QCoro::Task<> signInWithSSO(TamberAuthBloc& bloc, UrlOpener openUrl = openInSystemBrowser);

}  // namespace tamber
