#include "parlo_app/widgets/authenticated_desktop_container.h"

#include "parlo_app/blocs/account/user_bloc.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/widgets/desktop_header.h"
#include "tamber_utils/reactive/observe.h"

#include <QVBoxLayout>

namespace parlo {

AuthenticatedDesktopHeader* signedInHeader(NavigationState shownState, QWidget* parent) {
    auto* header = new AuthenticatedDesktopHeader(parent);
    NavigationBloc& navigation = NavigationBloc::of(parent);
    QObject::connect(header, &DesktopHeader::homeRequested, header,
                     [&navigation] { navigation.changeState(NavigationState::home); });
    QObject::connect(header, &DesktopHeader::settingsRequested, header,
                     [&navigation] { navigation.changeState(NavigationState::settings); });
    // The two buttons toggle: pressed again on their own page they go back.
    QObject::connect(header, &AuthenticatedDesktopHeader::feedbackRequested, header,
                     [&navigation, shownState] {
                         if (shownState == NavigationState::feedback) {
                             navigation.goBack();
                         } else {
                             navigation.changeState(NavigationState::feedback);
                         }
                     });
    QObject::connect(header, &AuthenticatedDesktopHeader::accountRequested, header,
                     [&navigation] {
                         if (navigation.state().value() == NavigationState::account) {
                             navigation.goBack();
                         } else {
                             navigation.changeState(NavigationState::account);
                         }
                     });
    tamber::observe(header, UserBloc::of(parent).user(),
                    [header](const std::optional<AuthUser>& user) {
                        header->setUserName(user ? std::optional<QString>(user->name)
                                                 : std::nullopt);
                    });
    return header;
}

AuthenticatedDesktopContainer::AuthenticatedDesktopContainer(Options options, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("authenticatedDesktopContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = signedInHeader(options.state, this);
    layout->addWidget(header_);
    page_ = new tamber::PageContainer(
        tamber::PageContainer::Options{
            .header = {.title = options.title, .actions = std::move(options.actions), .back = true},
            .body = std::move(options.body),
            .reverse = options.reverse,
        },
        this);
    layout->addWidget(page_, 1);
    if (options.footer) {
        layout->addWidget(options.footer);
    }
    connect(page_->header(), &tamber::PageHeader::backRequested, this,
            &AuthenticatedDesktopContainer::backRequested);
    if (!options.customBack) {
        connect(this, &AuthenticatedDesktopContainer::backRequested, this,
                [this] { NavigationBloc::of(this).goBack(); });
    }
}

}  // namespace parlo
