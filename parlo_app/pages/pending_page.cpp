/*
 * Builds placeholder pages that already carry their final frame and object name, so navigation can
 * reach them. The signed-in one is a bare AuthenticatedDesktopContainer named after its navigation
 * state. The login overview shows a header with a settings button above a centred heading. The
 * other login page is an empty LoginDesktopContainer whose back, home and settings are wired to
 * the login navigation the same way loginPageFrame wires them.
 */
#include "parlo_app/pages/pending_page.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "parlo_app/widgets/desktop_container.h"
#include "parlo_app/widgets/desktop_header.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parlo {

namespace {
// Returns an empty widget with a zero-margin, zero-spacing vertical layout. Callers reach the
// layout through layout() and may cast it back to QVBoxLayout.
QWidget* column(QWidget* parent, const QString& objectName) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}
}  // namespace

QWidget* pendingSignedInPage(const QString& title, NavigationState state, QWidget* parent) {
    auto* page = new AuthenticatedDesktopContainer({.title = title, .state = state}, parent);
    // The name is derived from the state, so each placeholder can be told apart by its state.
    page->setObjectName(navigationStateName(state) + QStringLiteral("Page"));
    return page;
}

QWidget* pendingLoginOverviewPage(QWidget* parent) {
    QWidget* page = column(parent, QStringLiteral("loginOverviewPage"));
    auto* header = new DesktopHeader({.settings = true}, page);
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(parent);
    QObject::connect(header, &DesktopHeader::settingsRequested, page,
                     [&navigation] { navigation.changeState(LoginState::settings); });
    page->layout()->addWidget(header);
    auto* heading = new QLabel(QStringLiteral("Willkommen bei Parlo"), page);
    heading->setObjectName(QStringLiteral("loginOverviewHeading"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSize(18);
    font.setBold(true);
    heading->setFont(font);
    // The cast holds because column always installs a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // The heading sits 32 below the header, and the stretch after it keeps it at the top.
    layout->addSpacing(32);
    layout->addWidget(heading);
    layout->addStretch(1);
    return page;
}

QWidget* pendingLoginPage(const QString& title, QWidget* parent) {
    auto* page = new LoginDesktopContainer(title, {}, parent);
    page->setObjectName(QStringLiteral("loginPage"));
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(parent);
    // The navigation bloc is captured by reference, so it must outlive the page and its
    // connections.
    const auto toOverview = [&navigation] { navigation.changeState(LoginState::overview); };
    QObject::connect(page, &DesktopContainer::backRequested, page, toOverview);
    QObject::connect(page, &DesktopContainer::homeRequested, page, toOverview);
    QObject::connect(page, &DesktopContainer::settingsRequested, page,
                     [&navigation] { navigation.changeState(LoginState::settings); });
    return page;
}

}  // namespace parlo
