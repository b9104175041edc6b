#pragma once

#include "parlo_app/blocs/navigation/navigation_state.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QList>
#include <QSize>

#include <functional>

namespace parlo {

// The logical window size that belongs to a page of the signed-in app.
QSize windowSizeFor(NavigationState state, HomePageType homePageType);

// Size of the window while the signed-out app is shown.
inline constexpr QSize kLoginWindowSize{450, 600};

// The signed-in app's current page, its back history and the window size that goes with it.
class NavigationBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    // Resizes the application window to a logical size.
    using WindowResizer = std::function<void(QSize)>;

    NavigationBloc(AppSettingsBloc& settings, WindowResizer resizeWindow,
                   QObject* parent = nullptr);

    static NavigationBloc& of(const QWidget* context) {
        return tamber::BlocProvider<NavigationBloc>::of(context);
    }

    const tamber::DataSubject<NavigationState>& state() const { return state_; }
    const QList<NavigationState>& history() const { return history_; }
    HomePageType homePageType() const { return homePageType_; }

    void changeState(NavigationState state, bool addToHistory = true);
    // Back to the previous page of the history; the home page when there is none.
    void goBack();

private:
    void updateWindowSize();

    WindowResizer resizeWindow_;
    HomePageType homePageType_;
    tamber::DataSubject<NavigationState> state_{NavigationState::home};
    QList<NavigationState> history_;
    tamber::Subscription settingsSubscription_;
};

// The signed-out app's current page. Keeps no history and leaves the window size alone.
class LoginNavigationBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    using BlocBase::BlocBase;

    static LoginNavigationBloc& of(const QWidget* context) {
        return tamber::BlocProvider<LoginNavigationBloc>::of(context);
    }

    const tamber::DataSubject<LoginState>& state() const { return state_; }
    void changeState(LoginState state) { state_.add(state); }

private:
    tamber::DataSubject<LoginState> state_{LoginState::overview};
};

}  // namespace parlo
