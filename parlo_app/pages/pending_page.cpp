#include "parlo_app/pages/pending_page.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/widgets/desktop_container.h"

namespace parlo {

QWidget* pendingSettingsPage(QWidget* parent) {
    auto* page = new DesktopContainer(
        {.title = QStringLiteral("Einstellungen"), .back = true, .home = true}, parent);
    page->setObjectName(QStringLiteral("settingsPage"));
    NavigationBloc& navigation = NavigationBloc::of(parent);
    QObject::connect(page, &DesktopContainer::backRequested, page,
                     [&navigation] { navigation.goBack(); });
    QObject::connect(page, &DesktopContainer::homeRequested, page,
                     [&navigation] { navigation.changeState(NavigationState::home); });
    return page;
}

QWidget* pendingSignedOutSettingsPage(QWidget* parent) {
    auto* page = new DesktopContainer(
        {.title = QStringLiteral("Einstellungen"), .back = true, .home = true}, parent);
    page->setObjectName(QStringLiteral("settingsPage"));
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(parent);
    const auto toOverview = [&navigation] { navigation.changeState(LoginState::overview); };
    QObject::connect(page, &DesktopContainer::backRequested, page, toOverview);
    QObject::connect(page, &DesktopContainer::homeRequested, page, toOverview);
    return page;
}

}  // namespace parlo
