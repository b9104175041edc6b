#pragma once

#include "parlo_app/apps/parlo_app_view.h"
#include "parlo_app/core/authenticated_core.h"

namespace parlo {

// The signed-in app: provides the AuthenticatedCore's holders and shows the page of the
// signed-in navigation. Dates are formatted in the app's language. Build it inside the
// AppCore's providers (pass its parent).
class AuthenticatedApp : public QWidget {
    Q_OBJECT
public:
    AuthenticatedApp(AuthenticatedCore& core, QWidget* parent);
    ParloApp* app() const { return app_; }

private:
    ParloApp* app_;
};

}  // namespace parlo
