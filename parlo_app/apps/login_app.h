#pragma once

#include "parlo_app/apps/parlo_app_view.h"
#include "parlo_app/core/login_core.h"

namespace parlo {

// The signed-out app: provides the LoginCore's holders and shows the page of the signed-out
// navigation. Build it inside the AppCore's providers (pass its parent).
class LoginApp : public QWidget {
    Q_OBJECT
public:
    LoginApp(LoginCore& core, QWidget* parent);
    ParloApp* app() const { return app_; }

private:
    ParloApp* app_;
};

}  // namespace parlo
