#pragma once

#include <QWidget>

namespace parlo {

// E-mail and password sign-in, with the way to a password-reset mail. The typed texts, the
// error and the password's visibility live in the SignInEmailBloc and outlast the page.
class SignInEmailPage : public QWidget {
    Q_OBJECT
public:
    explicit SignInEmailPage(QWidget* parent);
};

}  // namespace parlo
