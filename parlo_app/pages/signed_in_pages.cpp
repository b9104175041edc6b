/*
 * Shows one page at a time for the signed-in app. After start(), SignedInPages observes the
 * NavigationBloc state and, for each state, replaces its single child page with one from
 * buildSignedInPage. The current page is held in a QPointer and tagged with the dynamic property
 * navigationState, which lets show() skip the rebuild when the same state arrives again. The
 * settings and feedback pages built here connect their close signals to the NavigationBloc found
 * from the parent.
 */
#include "parlo_app/pages/signed_in_pages.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/pages/account/account_page.h"
#include "parlo_app/pages/account/account_tile.h"
#include "parlo_app/pages/feedback/feedback_page.h"
#include "parlo_app/pages/history/history_page.h"
#include "parlo_app/pages/home/home_page.h"
#include "parlo_app/pages/recording_details/recording_details_page.h"
#include "parlo_app/pages/settings/privacy_section.h"
#include "parlo_app/pages/settings/settings_page.h"
#include "tamber_utils/reactive/observe.h"

#include <QVBoxLayout>

namespace parlo {

SignedInPages::SignedInPages(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signedInPages"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// NavigationBloc::of(this) needs this widget to already sit under the bloc's provider. That is why
// the observation starts here and not in the constructor.
void SignedInPages::start() {
    tamber::observe(this, NavigationBloc::of(this).state(),
                    [this](NavigationState state) { show(state); });
}

void SignedInPages::show(NavigationState state) {
    // A repeated state keeps the existing page and whatever it holds. Any other state deletes the
    // old page (deleting a null QPointer does nothing) and builds a new one.
    if (page_ && page_->property("navigationState").toInt() == static_cast<int>(state)) {
        return;
    }
    delete page_;
    page_ = buildSignedInPage(state, this);
    // The state is stored as an int because the check above reads it back with toInt().
    page_->setProperty("navigationState", static_cast<int>(state));
    layout()->addWidget(page_);
}

// The account and privacy sections come through the Options builders, with the page's content
// widget as their parent. signedIn adds the dictation section.
QWidget* signedInSettingsPage(QWidget* parent) {
    auto* page = new SettingsPage(
        {.accountSection = [](QWidget* section) { return new AccountTile(section); },
         .privacySection = [](QWidget* section) { return privacySection(section); },
         .signedIn = true},
        parent);
    // The bloc is found from `parent` and captured by reference, so it has to outlive the page.
    // The page is the connections' context, so the lambdas run only while it exists.
    NavigationBloc& navigation = NavigationBloc::of(parent);
    QObject::connect(page, &SettingsPage::backRequested, page,
                     [&navigation] { navigation.goBack(); });
    QObject::connect(page, &SettingsPage::homeRequested, page,
                     [&navigation] { navigation.changeState(NavigationState::home); });
    return page;
}

// Every enumerator has its own page. The final return covers any other value and falls back to
// home.
QWidget* buildSignedInPage(NavigationState state, QWidget* parent) {
    switch (state) {
    case NavigationState::home:
        return new HomePage(parent);
    case NavigationState::history:
        return new HistoryPage(parent);
    case NavigationState::recordingDetails:
        return new RecordingDetailsPage(parent);
    case NavigationState::settings:
        return signedInSettingsPage(parent);
    case NavigationState::account:
        return new AccountPage(parent);
    case NavigationState::feedback: {
        // The feedback page is given the backend holder directly, and closing it goes back just
        // like the settings page's back control.
        auto* page = new FeedbackPage(ParloBackendBloc::of(parent), parent);
        NavigationBloc& navigation = NavigationBloc::of(parent);
        QObject::connect(page, &FeedbackPage::closeRequested, page,
                         [&navigation] { navigation.goBack(); });
        return page;
    }
    }
    return new HomePage(parent);
}

}  // namespace parlo
