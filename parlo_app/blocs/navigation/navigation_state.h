#pragma once

#include <QString>

namespace parlo {

// The page the signed-in app shows. The kinds carry no data: the recording that the details
// page shows lives in its own state holder.
enum class NavigationState {
    home,
    history,
    settings,
    account,
    feedback,
    recordingDetails,
};

QString navigationStateName(NavigationState state);

// The pages of the signed-out app, in this order.
enum class LoginState { overview, signInEmail, signUpEmail, settings };

QString loginStateName(LoginState state);

}  // namespace parlo
