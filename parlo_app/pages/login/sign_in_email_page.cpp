/*
 * Builds the e-mail sign-in page from the SignInEmailBloc found through the parent. The fields and
 * the submit button are bound to the bloc's values. Enter in the password field and the button
 * start the same sign-in. A chip opens the password-reset modal with the typed e-mail. Everything
 * sits in the shared login frame, and focus moves to the e-mail field once the event loop runs.
 */
#include "parlo_app/pages/login/sign_in_email_page.h"

#include "parlo_app/pages/login/forgot_password_modal.h"
#include "parlo_app/pages/login/login_form_parts.h"
#include "parlo_app/pages/login/login_page_frame.h"
#include "tamber_auth/forms/sign_in_email_bloc.h"
#include "tamber_components/page.h"
#include "tamber_utils/async/unawaited.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

SignInEmailPage::SignInEmailPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signInEmailPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The lambdas below hold this bloc by reference, so it has to outlive the page's widgets.
    tamber::SignInEmailBloc& bloc = tamber::SignInEmailBloc::of(parent);

    auto* email = emailTextfield(bloc.email(), nullptr);
    auto* password = passwordTextfield(bloc.password(), bloc.passwordHidden(),
                                       {.show = QStringLiteral("Passwort anzeigen"),
                                        .hide = QStringLiteral("Passwort ausblenden")},
                                       nullptr);
    // The sign-in task is handed to unawaited instead of being awaited, so the click or Enter
    // handler returns at once.
    const auto signIn = [&bloc] {
        // The bloc ignores a second start while one runs.
        tamber::unawaited(bloc.signIn(), QStringLiteral("e-mail sign-in"));
    };
    connect(password, &tamber::StyledTextfield::submitted, this, signIn);
    auto* submit = submitButton(QStringLiteral("Anmelden"), bloc.loading(), nullptr);
    submit->setObjectName(QStringLiteral("signInSubmit"));
    connect(submit, &QAbstractButton::clicked, this, signIn);

    auto* forgot = new tamber::TappableChip(
        {.label = QStringLiteral("Password vergessen?"), .icon = QStringLiteral("lock_reset")});
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    connect(forgot, &QAbstractButton::clicked, this, [this, &bloc] {
        // The modal is prefilled with the e-mail as the bloc holds it at the moment of the click,
        // and it is parented to this page.
        auto* modal = new ForgotPasswordModal(bloc.email().text(), bloc.loginController(), this);
        modal->present(this);
    });
    auto* forgotRow = new QWidget;
    auto* forgotLayout = new QHBoxLayout(forgotRow);
    // The vertical margins of 4 keep the chip apart from the submit button above and the error
    // area below.
    forgotLayout->setContentsMargins(0, 4, 0, 4);
    forgotLayout->addWidget(forgot, 0, Qt::AlignHCenter);

    layout->addWidget(loginPageFrame(
        QStringLiteral("Anmelden"),
        {new tamber::SectionHeader(QStringLiteral("Email")), email, new tamber::SliverGap(4),
         new tamber::SectionHeader(QStringLiteral("Passwort")), password, new tamber::SliverGap(8),
         submit, forgotRow, loginErrorArea(bloc.error(), nullptr)},
        this));
    // Ready to type: the cursor starts in the e-mail field.
    QTimer::singleShot(0, email, [email] { email->setFocus(Qt::OtherFocusReason); });
}

}  // namespace parlo
