#pragma once

#include "parlo_app/blocs/app_info/app_info_bloc.h"
#include "parlo_app/blocs/permission/permission_bloc.h"
#include "parlo_app/blocs/storage/storage_provider_bloc.h"
#include "parlo_app/core/session_migration.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "parlo_server/server_environment.h"
#include "tamber_auth/login/tamber_auth_bloc.h"
#include "tamber_utils/bloc/multi_bloc_provider.h"
#include "tamber_utils/storage/key_value_store.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace parlo {

struct NativeServices;

// The process-wide services: settings, sign-in, backend, storage, permissions and the app's
// version. Built once
// and kept until the process ends.
class AppCore {
public:
    static inline const QString kSettingsNamespace = QStringLiteral("parlo_app_settings_v1");
    static inline const QString kCredentialsNamespace = QStringLiteral("parlo_app_credentials_v1");

    struct Stores {
        std::unique_ptr<tamber::KeyValueStore> settings;     // plain
        std::unique_ptr<tamber::KeyValueStore> credentials;  // secure
        std::unique_ptr<tamber::KeyValueStore> oldCredentials;  // plain, only read to move it
    };

    ~AppCore();

    AppSettingsBloc& settings() const { return *settings_; }
    ParloBackendBloc& backend() const { return *backend_; }
    StorageProviderBloc& storage() const { return *storage_; }
    PermissionBloc& permission() const { return *permission_; }
    AppInfoBloc& appInfo() const { return *appInfo_; }
    tamber::TamberAuthBloc& auth() const { return *auth_; }
    // The plug-in clients (keyboard, HID, text insertion); owned by the program.
    NativeServices& native() const { return native_; }

    // In the order the providers nest, the first outermost.
    QList<tamber::AnyBlocDefiner> blocDefiners() const;

    SessionMigration sessionMigration() const { return sessionMigration_; }
    // A sentence for the user when the secure storage does not work (sign-ins are not kept).
    const tamber::DataSubject<std::optional<QString>>& secureStorageProblem() const {
        return secureStorageProblem_;
    }

private:
    friend QCoro::Task<std::unique_ptr<AppCore>> buildAppCore(ServerEnvironment environment,
                                                             Stores stores,
                                                             NativeServices& native);
    AppCore(Stores stores, NativeServices& native);

    Stores stores_;
    NativeServices& native_;
    SessionMigration sessionMigration_ = SessionMigration::nothingToMove;
    tamber::DataSubject<std::optional<QString>> secureStorageProblem_{std::nullopt};
    std::unique_ptr<AppSettingsBloc> settings_;
    std::unique_ptr<tamber::TamberAuthBloc> auth_;
    std::unique_ptr<ParloBackendBloc> backend_;
    std::unique_ptr<StorageProviderBloc> storage_;
    std::unique_ptr<PermissionBloc> permission_;
    std::unique_ptr<AppInfoBloc> appInfo_ = std::make_unique<AppInfoBloc>();
    std::optional<bool> appliedFloating_;
    tamber::Subscription floatingObserver_;
    tamber::Subscription authStorageObserver_;
};

// The stores of a real run: QSettings for the plain ones, the platform keychain for the
// credentials.
AppCore::Stores platformStores();

// Builds the process-wide core: settings (loading in the background), the move of an old
// plain-text session into the secure store, sign-in, backend, always-on-top from the settings,
// and the storage and permission holders.
QCoro::Task<std::unique_ptr<AppCore>> buildAppCore(ServerEnvironment environment,
                                                  AppCore::Stores stores,
                                                  NativeServices& native);

}  // namespace parlo
