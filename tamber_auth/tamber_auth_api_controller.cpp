#include "tamber_auth/tamber_auth_api_controller.h"

#include "tamber_utils/async/unawaited.h"

#include <QDebug>
#include <QPointer>

namespace tamber {

TamberAuthApiController::TamberAuthApiController(QUrl authBaseUrl, KeyValueStore& credentialsStore,
                                                 QObject* parent)
    : QObject(parent),
      api_(Openapi::create(std::move(authBaseUrl))),
      sessionSubject_(std::nullopt),
      sessionStore_(credentialsStore) {
    unawaited(readInitialSession(), QStringLiteral("reading the stored session"));
}

TamberAuthApiController::~TamberAuthApiController() = default;

QCoro::Task<> TamberAuthApiController::readInitialSession() {
    QPointer self(this);
    std::optional<AuthSession> session;
    try {
        session = co_await sessionStore_.readSession();
    } catch (const AuthSessionFormatError&) {
        // An entry that does not decode is as good as none: start signed out.
        qDebug() << "Stored session is unreadable; starting signed out";
    } catch (const KeyValueStoreError& error) {
        // Without working secure storage the app still starts, signed out; it never falls
        // back to a plain copy.
        qDebug() << "Stored session cannot be read; starting signed out:" << error.what();
        if (self) {
            secureStorageProblem_.add(QString::fromUtf8(error.what()));
        }
    }
    if (!self) {
        co_return;
    }
    sessionSubject_.add(SelectedValue<std::optional<AuthSession>>{session});
}

std::optional<AuthSession> TamberAuthApiController::currentSession() const {
    const AuthSessionState& state = sessionSubject_.value();
    if (!state) {
        return std::nullopt;
    }
    return state->value;
}

QCoro::Task<> TamberAuthApiController::setSession(AuthSession session) {
    sessionSubject_.add(SelectedValue<std::optional<AuthSession>>{session});
    co_await sessionStore_.saveSession(std::move(session));
}

QCoro::Task<> TamberAuthApiController::removeSession() {
    sessionSubject_.add(SelectedValue<std::optional<AuthSession>>{std::nullopt});
    co_await sessionStore_.deleteSession();
}

QCoro::Task<std::optional<AuthSession>> TamberAuthApiController::renewSession() {
    QPointer self(this);
    const std::optional<AuthSession> current = currentSession();
    if (!current) {
        co_return std::nullopt;
    }
    const auto response = co_await api_->v1UserRefreshSessionPost(current->token);
    if (!self || !response.isSuccessful() || !response.body) {
        co_return std::nullopt;
    }
    if (!response.body->expiresAt) {
        throw tamber::rest::DecodingError(QStringLiteral("The renewed session has no expires_at"));
    }
    AuthSession renewed{current->id, current->token, *response.body->expiresAt};
    co_await setSession(renewed);
    co_return renewed;
}

namespace {
// A free coroutine, so that no lambda closure has to outlive the call.
QCoro::Task<std::optional<AuthSession>> renewThrough(QPointer<TamberAuthApiController> self) {
    if (!self) {
        co_return std::nullopt;
    }
    co_return co_await self->renewSession();
}
}  // namespace

std::shared_ptr<TamberAuthorizationTokenRequestInterceptor>
TamberAuthApiController::createAuthorizationInterceptor() {
    QPointer<TamberAuthApiController> self(this);
    auto current = [self]() -> std::optional<AuthSession> {
        return self ? self->currentSession() : std::nullopt;
    };
    auto renew = [self]() { return renewThrough(self); };
    return std::make_shared<TamberAuthorizationTokenRequestInterceptor>(std::move(current),
                                                                        std::move(renew));
}

}  // namespace tamber
