#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

namespace parlo::devserver {

// One random token per sign-in page served, so that only a form from that page can sign in:
// another site can post to the page, but cannot read a token out of it. A token belongs to
// the form address it was served with, is taken at most once and lapses after a while.
class SignInFormTokens {
public:
    // A new token for a page whose forms post to `formAction`.
    QString issue(const QString& formAction);
    // True when `token` was issued for `formAction` and has not lapsed; it is used up either way.
    bool take(const QString& token, const QString& formAction);

private:
    struct Issued {
        QByteArray token;
        QString formAction;
        QDeadlineTimer expiry;
    };
    QList<Issued> issued_;
};

}  // namespace parlo::devserver
