#include "parlo_app/startup/app_root.h"

#include "parlo_app/apps/authenticated_app.h"
#include "parlo_app/apps/loading_app.h"
#include "parlo_app/apps/login_app.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/settings_translucent_container.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/subscription.h"

#include <QVBoxLayout>

namespace parlo {

AppRoot::AppRoot(AppCore& core, AppLoader::Options loaderOptions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    background_ = new SettingsTranslucentContainer;
    auto* providers = new tamber::MultiBlocProvider(core.blocDefiners(), background_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(providers);

    AppSettingsBuilder::observe(background_, core.settings(),
                                [this](const std::optional<AppSettings>& settings) {
                                    background_->setAppearance(
                                        brightnessFor(settings),
                                        settings ? settings->translucent() : true);
                                });
    toasts_ = new tamber::ToastArea(nullptr, background_);
    background_->setChild(toasts_);
    loader_ = new AppLoader(core, std::move(loaderOptions), toasts_);
    toasts_->setContent(loader_);

    connect(loader_, &AppLoader::authenticatedCoreFailed, this, [](const QString& message) {
        tamber::ToastBuilder::showSimpleToast(QStringLiteral("Parlo konnte nicht starten"),
                                              message);
    });
    // Once per problem: the subject replays its value to this one listener only.
    tamber::keepWhileAlive(
        this, core.secureStorageProblem().listen([](const std::optional<QString>& problem) {
            if (problem) {
                tamber::ToastBuilder::showSimpleToast(
                    QStringLiteral("Sicherer Speicher nicht verfügbar"), *problem);
            }
        }));
}

AppLoader::Options programLoaderOptions() {
    return AppLoader::Options{
        .buildAuthenticatedCore = buildAuthenticatedCore,
        .buildView = [](AppLoader& loader) -> QWidget* {
            switch (loader.phase()) {
            case AppLoader::Phase::login:
                return new LoginApp(*loader.loginCore(), &loader);
            case AppLoader::Phase::authenticated:
                return new AuthenticatedApp(*loader.authenticatedCore(), &loader);
            case AppLoader::Phase::loading:
                break;
            }
            auto* loading = new LoadingApp(loader.failureMessage(), &loader);
            loading->followSettings();
            return loading;
        },
        .resizeForLogin =
            [] {
                tamber::unawaited(DesktopWindowUtils::resize(kLoginWindowSize.width(),
                                                             kLoginWindowSize.height()),
                                  QStringLiteral("sizing the window for signing in"));
            },
    };
}

}  // namespace parlo
