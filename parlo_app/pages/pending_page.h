#pragma once

#include "parlo_app/blocs/navigation/navigation_state.h"

#include <QString>

class QWidget;

namespace parlo {

// Pages whose screens are still to come: each shows its real frame and title, so navigation,
// window sizes and the header work end to end before the content exists.
QWidget* pendingSignedInPage(const QString& title, NavigationState state, QWidget* parent);
QWidget* pendingLoginOverviewPage(QWidget* parent);
QWidget* pendingLoginPage(const QString& title, QWidget* parent);

}  // namespace parlo
