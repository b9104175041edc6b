/*
 * Page switcher for the signed-out app. After start(), SignedOutPages observes the
 * LoginNavigationBloc and replaces its single child page whenever the login state changes. Each
 * page is tagged with the loginState property, so a repeated state keeps the page.
 * buildSignedOutPage maps each state to its page and wires the sign-up page's legal-document links
 * to the same document pages the settings open. signedOutSettingsPage returns a settings page
 * whose back control and logo both lead to the overview.
 */
#include "parlo_app/pages/signed_out_pages.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/pages/login/login_overview_page.h"
#include "parlo_app/pages/login/sign_in_email_page.h"
#include "parlo_app/pages/login/sign_up_email_page.h"
#include "parlo_app/pages/settings/document_pages.h"
#include "parlo_app/pages/settings/settings_page.h"
#include "tamber_utils/reactive/observe.h"

#include <QVBoxLayout>

namespace parlo {

SignedOutPages::SignedOutPages(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signedOutPages"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SignedOutPages::start() {
    tamber::observe(this, LoginNavigationBloc::of(this).state(),
                    [this](LoginState state) { show(state); });
}

// An equal state keeps the current page. Otherwise the old page is deleted and the new one is
// added to the layout.
void SignedOutPages::show(LoginState state) {
    if (page_ && page_->property("loginState").toInt() == static_cast<int>(state)) {
        return;
    }
    delete page_;
    page_ = buildSignedOutPage(state, this);
    page_->setProperty("loginState", static_cast<int>(state));
    layout()->addWidget(page_);
}

QWidget* signedOutSettingsPage(QWidget* parent) {
    // Only what needs no account: no dictation, privacy or account section, and nothing that
    // looks up a holder of the signed-in app.
    auto* page = new SettingsPage({.signedIn = false}, parent);
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(parent);
    // Back and home do the same thing: set the login state to overview. The bloc is captured by
    // reference, so it has to outlive the page.
    const auto toOverview = [&navigation] { navigation.changeState(LoginState::overview); };
    QObject::connect(page, &SettingsPage::backRequested, page, toOverview);
    QObject::connect(page, &SettingsPage::homeRequested, page, toOverview);
    return page;
}

// Any value outside the enumerators falls back to the overview page.
QWidget* buildSignedOutPage(LoginState state, QWidget* parent) {
    switch (state) {
    case LoginState::overview:
        return new LoginOverviewPage(parent);
    case LoginState::signInEmail:
        return new SignInEmailPage(parent);
    case LoginState::signUpEmail: {
        auto* page = new SignUpEmailPage(parent);
        // The same documents as the settings offer.
        QObject::connect(page, &SignUpEmailPage::legalDocumentRequested, page,
                         [page](LegalDocument document) {
                             // Any document other than termsOfUse opens the privacy policy, so a
                             // newly added LegalDocument value would open it too.
                             if (document == LegalDocument::termsOfUse) {
                                 openToSPage(page);
                             } else {
                                 openPrivacyPolicyPage(page);
                             }
                         });
        return page;
    }
    case LoginState::settings:
        return signedOutSettingsPage(parent);
    }
    return new LoginOverviewPage(parent);
}

}  // namespace parlo
