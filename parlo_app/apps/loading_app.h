#pragma once

#include "parlo_app/apps/parlo_app_view.h"

namespace parlo {

// Shown while the sign-in state is not known yet: the window header (so the window can always
// be minimised and closed) and a progress indicator, or why the signed-in app could not start.
class LoadingApp : public ParloApp {
    Q_OBJECT
public:
    explicit LoadingApp(const QString& failure = {}, QWidget* parent = nullptr);
};

}  // namespace parlo
