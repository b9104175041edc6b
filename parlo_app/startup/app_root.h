#pragma once

#include "parlo_app/core/app_core.h"
#include "parlo_app/loader/app_loader.h"

#include <QWidget>

namespace tamber {
class ToastArea;
}

namespace parlo {

class SettingsTranslucentContainer;

// The top of the window: the AppCore's providers, the window background bound to the
// settings, the one toast area of the app, and the loader that picks the app.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    AppRoot(AppCore& core, AppLoader::Options loaderOptions, QWidget* parent = nullptr);

    AppLoader* loader() const { return loader_; }
    tamber::ToastArea* toasts() const { return toasts_; }
    SettingsTranslucentContainer* background() const { return background_; }

private:
    SettingsTranslucentContainer* background_;
    tamber::ToastArea* toasts_;
    AppLoader* loader_;
};

// The loader's views and window size for the real program.
AppLoader::Options programLoaderOptions();

}  // namespace parlo
