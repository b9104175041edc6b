#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace parlo::devserver {

// The single-sign-on page of the development service: the developer signs in to a local account
// with its password, or creates one, and the browser goes back to the app's loopback receiver
// with the session.

// The callback as a URL when it may be redirected to: http on 127.0.0.1 or [::1], any port
// and path. Anything else would make the page an open redirect.
std::optional<QUrl> loopbackCallback(const QString& callbackUrl);

// The callback with `parameters` added to its own query; earlier values of the same names
// are dropped so the app cannot read a stale one.
QUrl callbackWith(const QUrl& callback, const QList<std::pair<QString, QString>>& parameters);

struct SignInPage {
    QString provider;
    QString formAction;  // path and query the form posts to
    QString formToken;   // sent back with each form, see sign_in_form_tokens.h
    QString message;     // shown above the forms when not empty
    // What the developer typed, kept after a rejected form; a password never is.
    QString name;
    QString email;
};

QByteArray renderSignInPage(const SignInPage& page);
QByteArray renderPlainPage(const QString& title, const QString& text);

}  // namespace parlo::devserver
