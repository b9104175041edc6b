#include "parlo_app/blocs/navigation/navigation_state.h"

namespace parlo {

QString navigationStateName(NavigationState state) {
    switch (state) {
        case NavigationState::home:
            return QStringLiteral("HomeNavigationState");
        case NavigationState::history:
            return QStringLiteral("HistoryNavigationState");
        case NavigationState::settings:
            return QStringLiteral("SettingsNavigationState");
        case NavigationState::account:
            return QStringLiteral("AccountNavigationState");
        case NavigationState::feedback:
            return QStringLiteral("FeedbackNavigationState");
        case NavigationState::recordingDetails:
            return QStringLiteral("RecordingDetailsNavigationState");
    }
    Q_UNREACHABLE();
}

QString loginStateName(LoginState state) {
    switch (state) {
        case LoginState::overview:
            return QStringLiteral("overview");
        case LoginState::signInEmail:
            return QStringLiteral("signInEmail");
        case LoginState::signUpEmail:
            return QStringLiteral("signUpEmail");
        case LoginState::settings:
            return QStringLiteral("settings");
    }
    Q_UNREACHABLE();
}

}  // namespace parlo
