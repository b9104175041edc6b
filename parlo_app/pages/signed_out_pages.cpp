#include "parlo_app/pages/signed_out_pages.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/pages/login/login_overview_page.h"
#include "parlo_app/pages/login/sign_in_email_page.h"
#include "parlo_app/pages/login/sign_up_email_page.h"
#include "parlo_app/pages/pending_page.h"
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

void SignedOutPages::show(LoginState state) {
    if (page_ && page_->property("loginState").toInt() == static_cast<int>(state)) {
        return;
    }
    delete page_;
    page_ = buildSignedOutPage(state, this);
    page_->setProperty("loginState", static_cast<int>(state));
    layout()->addWidget(page_);
}

QWidget* buildSignedOutPage(LoginState state, QWidget* parent) {
    switch (state) {
    case LoginState::overview:
        return new LoginOverviewPage(parent);
    case LoginState::signInEmail:
        return new SignInEmailPage(parent);
    case LoginState::signUpEmail:
        return new SignUpEmailPage(parent);
    case LoginState::settings:
        return pendingSignedOutSettingsPage(parent);
    }
    return new LoginOverviewPage(parent);
}

}  // namespace parlo
