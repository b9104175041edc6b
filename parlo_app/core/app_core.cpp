#include "parlo_app/core/app_core.h"

#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_db/database/app_database.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"

#include <QDebug>

namespace parlo {

namespace {
QString secureStorageProblemText() {
    return QStringLiteral(
        "Der sichere Speicher des Systems ist nicht verfügbar, daher kann Parlo keine Anmeldung "
        "speichern. Entsperren Sie den Schlüsselbund und starten Sie Parlo neu.");
}
}  // namespace

AppCore::AppCore(Stores stores, NativeServices& native)
    : stores_(std::move(stores)), native_(native) {}

AppCore::~AppCore() = default;

QList<tamber::AnyBlocDefiner> AppCore::blocDefiners() const {
    return {
        tamber::BlocDefiner<AppSettingsBloc>{settings_.get()},
        tamber::BlocDefiner<ParloBackendBloc>{backend_.get()},
        tamber::BlocDefiner<StorageProviderBloc>{storage_.get()},
        tamber::BlocDefiner<PermissionBloc>{permission_.get()},
        tamber::BlocDefiner<tamber::TamberAuthBloc>{auth_.get()},
        tamber::BlocDefiner<AppInfoBloc>{appInfo_.get()},
    };
}

AppCore::Stores platformStores() {
    return AppCore::Stores{
        .settings =
            std::make_unique<tamber::SharedPreferencesKeyValueStore>(AppCore::kSettingsNamespace),
        .credentials =
            std::make_unique<tamber::SecureKeyValueStore>(AppCore::kCredentialsNamespace),
        .oldCredentials = std::make_unique<tamber::SharedPreferencesKeyValueStore>(
            AppCore::kCredentialsNamespace),
    };
}

QCoro::Task<std::unique_ptr<AppCore>> buildAppCore(ServerEnvironment environment,
                                                  AppCore::Stores stores,
                                                  NativeServices& native) {
    std::unique_ptr<AppCore> core(new AppCore(std::move(stores), native));

    // The stored settings load in the background while the rest is built.
    core->settings_ = std::make_unique<AppSettingsBloc>(*core->stores_.settings);

    core->sessionMigration_ = co_await moveOldPlainSession(*core->stores_.credentials,
                                                           *core->stores_.oldCredentials);
    if (core->sessionMigration_ == SessionMigration::secureUnavailable) {
        core->secureStorageProblem_.add(secureStorageProblemText());
    }

    // Reads the stored session at once, now that an old one has been moved.
    core->auth_ = tamber::TamberAuthBloc::create(environment.authApiUrl, *core->stores_.credentials);
    AppCore* self = core.get();
    core->authStorageObserver_ =
        core->auth_->apiController().secureStorageProblem().listen(
            [self](const std::optional<QString>& problem) {
                if (problem && !self->secureStorageProblem_.value()) {
                    self->secureStorageProblem_.add(secureStorageProblemText());
                }
            });

    core->backend_ =
        co_await ParloBackendBloc::create(core->auth_->apiController(), environment.backendUrl);

    // Always on top follows the settings; only a change is applied again.
    const std::optional<AppSettings>& current = core->settings_->settings().value();
    core->appliedFloating_ = current ? current->floating() : true;
    tamber::unawaited(DesktopWindowUtils::setWindowFloating(*core->appliedFloating_),
                      QStringLiteral("applying always on top"));
    core->floatingObserver_ =
        core->settings_->settings().listen([self](const std::optional<AppSettings>& settings) {
            if (!settings || settings->floating() == self->appliedFloating_) {
                return;
            }
            self->appliedFloating_ = settings->floating();
            tamber::unawaited(DesktopWindowUtils::setWindowFloating(settings->floating()),
                              QStringLiteral("applying always on top"));
        });

    const QString libraryPath = co_await tamber::getIOSafeLibraryPath();
    core->storage_ = std::make_unique<StorageProviderBloc>(
        [](const QString& name) { return DbUtils::openAppDatabase(name); }, libraryPath);
    core->permission_ = std::make_unique<PermissionBloc>();
    co_return core;
}

}  // namespace parlo
