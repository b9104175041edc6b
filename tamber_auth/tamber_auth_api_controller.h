#pragma once

#include "tamber_auth/openapi/openapi.h"
#include "tamber_auth/session/auth_session.h"
#include "tamber_auth/session/auth_session_store.h"
#include "tamber_auth/tamber_authorization_token_request_interceptor.h"

#include "tamber_utils/reactive/data_subject.h"
#include "tamber_utils/reactive/selected_value.h"
#include "tamber_utils/storage/key_value_store.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tamber {

// nullopt: not known yet; SelectedValue without session: signed out; with: signed in.
using AuthSessionState = std::optional<SelectedValue<std::optional<AuthSession>>>;

// Owns the auth client, the session subject the application observes, and the stored session.
class TamberAuthApiController : public QObject {
    Q_OBJECT
public:
    // Starts reading the stored session at once; the subject holds nullopt until it is done.
    TamberAuthApiController(QUrl authBaseUrl, KeyValueStore& credentialsStore,
                            QObject* parent = nullptr);
    ~TamberAuthApiController() override;

    Openapi& api() { return *api_; }
    DataSubject<AuthSessionState>& sessionSubject() { return sessionSubject_; }
    AuthSessionStore& sessionStore() { return sessionStore_; }
    // Why the stored session could not be read (the secure storage failed), if it could not.
    const DataSubject<std::optional<QString>>& secureStorageProblem() const {
        return secureStorageProblem_;
    }

    std::optional<AuthSession> currentSession() const;

    // Publishes first, then persists; a storage error reaches the caller.
    QCoro::Task<> setSession(AuthSession session);
    // Publishes signed-out first, then deletes the stored entry. Tells the service nothing.
    QCoro::Task<> removeSession();

    // Extends the current session with the service; nothing when there is none or the
    // service declines. Throws for a transport failure or a 2xx answer without an expiry.
    QCoro::Task<std::optional<AuthSession>> renewSession();

    std::shared_ptr<TamberAuthorizationTokenRequestInterceptor> createAuthorizationInterceptor();

private:
    QCoro::Task<> readInitialSession();

    std::unique_ptr<Openapi> api_;
    DataSubject<AuthSessionState> sessionSubject_;
    AuthSessionStore sessionStore_;
    DataSubject<std::optional<QString>> secureStorageProblem_{std::nullopt};
};

}  // namespace tamber
