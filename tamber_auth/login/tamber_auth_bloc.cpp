#include "tamber_auth/login/tamber_auth_bloc.h"

#include "tamber_auth/login/oauth2_redirect_server.h"

#include "tamber_utils/async/unawaited.h"

#include <QDebug>
#include <QDesktopServices>

namespace tamber {

std::unique_ptr<TamberAuthBloc> TamberAuthBloc::create(QUrl authBaseUrl,
                                                       KeyValueStore& credentialsStore) {
    return std::unique_ptr<TamberAuthBloc>(
        new TamberAuthBloc(std::move(authBaseUrl), credentialsStore));
}

TamberAuthBloc::TamberAuthBloc(QUrl authBaseUrl, KeyValueStore& credentialsStore)
    : apiController_(new TamberAuthApiController(std::move(authBaseUrl), credentialsStore, this)),
      loginController_(new TamberAuthLoginController(*apiController_, this)) {}

void openInSystemBrowser(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        qDebug() << "The browser could not be opened for the single sign-on";
    }
}

QCoro::Task<> signInWithSSO(TamberAuthBloc& bloc, UrlOpener openUrl) {
    // The receiver lives with the bloc until its sign-on ends; an abandoned one keeps
    // listening, and a further attempt gets a receiver of its own.
    auto* server = new OAuth2RedirectServer(&bloc);
    QString callbackUrl;
    try {
        callbackUrl = co_await server->start();
    } catch (...) {
        server->deleteLater();
        throw;
    }
    QPointer<TamberAuthLoginController> login(&bloc.loginController());
    QObject::connect(server, &OAuth2RedirectServer::completed, server, [server, login] {
        if (const std::optional<AuthSession> session = server->completedSession()) {
            if (login) {
                unawaited(login->internalHandleSignIn(*session),
                          QStringLiteral("taking over the single-sign-on session"));
            }
            unawaited(server->stop(), QStringLiteral("closing the redirect receiver"));
        } else {
            qDebug() << "Single sign-on failed in the browser";
        }
        server->deleteLater();
    });
    const QString ssoUrl = bloc.loginController().createOauth2SignInUrl(callbackUrl);
    openUrl(QUrl::fromEncoded(ssoUrl.toUtf8(), QUrl::StrictMode));
}

}  // namespace tamber
