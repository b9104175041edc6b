#pragma once

#include "parlo_db/settings/app_settings.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"
#include "tamber_utils/storage/key_value_store.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace parlo {

// Owns the one current settings record, publishes it and persists it as one JSON text.
class AppSettingsBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    static inline const QString kStoreNamespace = QStringLiteral("parlo_app_settings_v1");
    static inline const QString kStoreKey = QStringLiteral("app_settings");

    // Publishes the default settings at once and loads the stored record without waiting.
    // The store must outlive the bloc.
    explicit AppSettingsBloc(tamber::KeyValueStore& store, QObject* parent = nullptr);

    static AppSettingsBloc& of(const QWidget* context) {
        return tamber::BlocProvider<AppSettingsBloc>::of(context);
    }

    // Empty only before construction finishes; views always see a complete record.
    const tamber::DataSubject<std::optional<AppSettings>>& settings() const { return settings_; }
    // True once the stored record has been read (or found unreadable); screens that must not
    // show the defaults as if they were the user's choice wait for it.
    const tamber::DataSubject<bool>& storedSettingsLoaded() const { return storedSettingsLoaded_; }

    // Publishes the record first, then writes it; completes when it is stored.
    QCoro::Task<> updateAppSettings(AppSettings settings);
    // Applies `change` to the current record and updates with the result.
    QCoro::Task<> updateAppSettingsBuilder(std::function<AppSettings(const AppSettings&)> change);

private:
    QCoro::Task<> loadStoredSettings();

    tamber::KeyValueStore& store_;
    tamber::DataSubject<std::optional<AppSettings>> settings_{std::nullopt};
    tamber::DataSubject<bool> storedSettingsLoaded_{false};
    bool updatedBeforeLoad_ = false;
    bool loaded_ = false;
};

}  // namespace parlo
