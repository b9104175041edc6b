#include "parlo_app/blocs/navigation/navigation_bloc.h"

namespace parlo {
namespace {

HomePageType homePageTypeOf(const std::optional<AppSettings>& settings) {
    return settings ? settings->homePageType() : HomePageType::expanded;
}

}  // namespace

QSize windowSizeFor(NavigationState state, HomePageType homePageType) {
    if (state == NavigationState::home && homePageType == HomePageType::small) {
        return {320, 120};
    }
    return {450, 600};
}

NavigationBloc::NavigationBloc(AppSettingsBloc& settings, WindowResizer resizeWindow,
                               QObject* parent)
    : BlocBase(parent),
      resizeWindow_(std::move(resizeWindow)),
      homePageType_(homePageTypeOf(settings.settings().value())) {
    settingsSubscription_ =
        settings.settings().listen([this](const std::optional<AppSettings>& value) {
            const HomePageType type = homePageTypeOf(value);
            if (type != homePageType_) {
                homePageType_ = type;
                updateWindowSize();
            }
        });
    updateWindowSize();
}

void NavigationBloc::changeState(NavigationState state, bool addToHistory) {
    state_.add(state);
    updateWindowSize();
    if (addToHistory) {
        history_.append(state);
    }
}

void NavigationBloc::goBack() {
    if (!history_.isEmpty()) {
        history_.removeLast();
    }
    changeState(history_.isEmpty() ? NavigationState::home : history_.last(), false);
}

void NavigationBloc::updateWindowSize() {
    if (resizeWindow_) {
        resizeWindow_(windowSizeFor(state_.value(), homePageType_));
    }
}

}  // namespace parlo
