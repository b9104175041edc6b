/*
 * Builds the e-mail sign-up page from the SignUpEmailBloc. Name, e-mail and password fields are
 * bound to the bloc. A legal note turns its two links into a legalDocumentRequested signal, and a
 * button starts the sign-up. Unlike sign-in, only the button registers. The name field, first in
 * the column, gets focus after the constructor returns.
 */
#include "parlo_app/pages/login/sign_up_email_page.h"

#include "parlo_app/pages/login/login_form_parts.h"
#include "parlo_app/pages/login/login_page_frame.h"
#include "tamber_auth/forms/sign_up_email_bloc.h"
#include "tamber_components/page.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

namespace {

// These targets are written into the note's anchors and compared again when a link is clicked;
// they only need to differ from each other.
const QString kTermsLink = QStringLiteral("terms-of-use");
const QString kPrivacyLink = QStringLiteral("privacy-policy");

// Returns a centred, wrapping rich-text label whose two links take the theme's primary colour from
// context, without underline. Since the label does not open external links, a click only emits
// linkActivated with the anchor's target.
QLabel* legalNote(QWidget* context) {
    const QString linkColour = tamber::colorsOf(context).primary.name();
    // Captures linkColour by reference; that is fine because link is only called inside this
    // function.
    const auto link = [&](const QString& target, const QString& text) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
            .arg(target, linkColour, text);
    };
    auto* label = new QLabel(
        QStringLiteral("Mit der Registrierung stimmst du unseren ") +
        link(kTermsLink, QStringLiteral("Nutzungsbedingungen")) + QStringLiteral(" und unserer ") +
        link(kPrivacyLink, QStringLiteral("Datenschutzerklärung")) + QStringLiteral(" zu."));
    label->setObjectName(QStringLiteral("legalNote"));
    label->setTextFormat(Qt::RichText);
    // The links react to the mouse only, and with NoFocus the label is skipped by keyboard focus.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    label->setFont(tamber::uiFont(12));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    tamber::makeSecondaryText(label);
    return label;
}

}  // namespace

SignUpEmailPage::SignUpEmailPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signUpEmailPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tamber::SignUpEmailBloc& bloc = tamber::SignUpEmailBloc::of(parent);

    auto* name = boundTextfield(
        bloc.name(),
        {.hint = QStringLiteral("Gib deinen Namen ein"), .leadingIcon = QStringLiteral("person")},
        nullptr);
    name->setObjectName(QStringLiteral("nameField"));
    auto* email = emailTextfield(bloc.email(), nullptr);
    // Enter in the password field does not register: the legal note comes first.
    auto* password = passwordTextfield(
        bloc.password(), bloc.passwordHidden(),
        {.show = QStringLiteral("Passwort anzeigen"), .hide = QStringLiteral("Passwort verbergen")},
        nullptr);
    // The link colour comes from the theme as seen from parent.
    QLabel* note = legalNote(parent);
    connect(note, &QLabel::linkActivated, this, [this](const QString& target) {
        // Any target other than the terms link maps to the privacy policy, including one that
        // matches neither constant.
        Q_EMIT legalDocumentRequested(target == kTermsLink ? LegalDocument::termsOfUse
                                                           : LegalDocument::privacyPolicy);
    });
    auto* submit = submitButton(QStringLiteral("Registrieren"), bloc.loading(), nullptr);
    submit->setObjectName(QStringLiteral("signUpSubmit"));
    // The bloc is captured by reference and must outlive the button; the task is detached through
    // unawaited.
    connect(submit, &QAbstractButton::clicked, this,
            [&bloc] { tamber::unawaited(bloc.signUp(), QStringLiteral("e-mail sign-up")); });

    layout->addWidget(loginPageFrame(
        QStringLiteral("Neues Konto erstellen"),
        {new tamber::SectionHeader(QStringLiteral("Dein Name")), name, new tamber::SliverGap(4),
         new tamber::SectionHeader(QStringLiteral("Email")), email, new tamber::SliverGap(4),
         new tamber::SectionHeader(QStringLiteral("Passwort")), password, new tamber::SliverGap(4),
         note, new tamber::SliverGap(4), submit, loginErrorArea(bloc.error(), nullptr)},
        this));
    // Deferred like on the sign-in page, so the focus lands once the frame has been added.
    QTimer::singleShot(0, name, [name] { name->setFocus(Qt::OtherFocusReason); });
}

}  // namespace parlo
