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

void TamberAuthBloc::stopSingleSignOn() {
    const auto receivers =
        findChildren<OAuth2RedirectServer*>(QString(), Qt::FindDirectChildrenOnly);
    for (OAuth2RedirectServer* receiver : receivers) {
        receiver->setParent(nullptr);
        unawaited(receiver->stop(), QStringLiteral("closing the redirect receiver"));
        receiver->deleteLater();
    }
}

int TamberAuthBloc::openSingleSignOnReceivers() const {
    return static_cast<int>(
        findChildren<OAuth2RedirectServer*>(QString(), Qt::FindDirectChildrenOnly).size());
}

QCoro::Task<> signInWithSSO(TamberAuthBloc& bloc, UrlOpener openUrl) {
    // One attempt at a time: a new press replaces a receiver the user left open. The receiver
    // lives with the bloc until its sign-on ends or the signed-out app goes away.
    bloc.stopSingleSignOn();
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
            // Earlier attempts the user left open in the browser end with this sign-in.
            if (auto* owner = qobject_cast<TamberAuthBloc*>(server->parent())) {
                owner->stopSingleSignOn();
            }
        } else {
            qDebug() << "Single sign-on failed in the browser";
        }
        server->deleteLater();
    });
    const QString ssoUrl = bloc.loginController().createOauth2SignInUrl(callbackUrl);
    openUrl(QUrl::fromEncoded(ssoUrl.toUtf8(), QUrl::StrictMode));
}

}  // namespace tamber
