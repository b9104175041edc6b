/*
 * Builds the frame for the signed-out e-mail pages. The given widgets are stacked 8 apart, limited
 * to 800 wide with 16 padding, and framed by gaps of 16 and 24. The container's back, home and
 * settings signals go to the login navigation bloc.
 */
#include "parlo_app/pages/login/login_page_frame.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "tamber_components/page.h"

namespace parlo {

LoginDesktopContainer* loginPageFrame(const QString& title, const std::vector<QWidget*>& content,
                                      QWidget* parent) {
    auto* column = new tamber::SliverColumn(content, 8);
    auto* frame = new LoginDesktopContainer(
        title,
        {new tamber::SliverGap(16), new tamber::LimitedContainer(column, 800, 16),
         new tamber::SliverGap(24)},
        parent);
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(parent);
    // Back and home share this one handler, so both lead to the overview.
    const auto toOverview = [&navigation] { navigation.changeState(LoginState::overview); };
    QObject::connect(frame, &DesktopContainer::backRequested, frame, toOverview);
    QObject::connect(frame, &DesktopContainer::homeRequested, frame, toOverview);
    QObject::connect(frame, &DesktopContainer::settingsRequested, frame,
                     [&navigation] { navigation.changeState(LoginState::settings); });
    return frame;
}

}  // namespace parlo
