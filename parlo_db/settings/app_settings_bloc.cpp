#include "parlo_db/settings/app_settings_bloc.h"

#include "tamber_utils/async/unawaited.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QScopeGuard>

namespace parlo {

AppSettingsBloc::AppSettingsBloc(tamber::KeyValueStore& store, QObject* parent)
    : BlocBase(parent), store_(store) {
    settings_.add(AppSettings::defaults());
    tamber::unawaited(loadStoredSettings(), QStringLiteral("loading the app settings"));
}

QCoro::Task<> AppSettingsBloc::loadStoredSettings() {
    QPointer self(this);
    std::optional<QString> stored;
    try {
        stored = co_await store_.getString(kStoreKey);
    } catch (...) {
        if (self) {
            storedSettingsLoaded_.add(true);
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    loaded_ = true;
    // Reported also when the record is unreadable: the defaults then stay in effect.
    const auto reportLoaded = qScopeGuard([this] { storedSettingsLoaded_.add(true); });
    AppSettings loaded = AppSettings::defaults();
    // The text "null" decodes to no record, which reads as the defaults.
    if (stored && stored->trimmed() != QLatin1String("null")) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            throw AppSettingsFormatError(QStringLiteral("Stored app settings are not JSON: %1")
                                             .arg(error.errorString())
                                             .toStdString());
        }
        if (!document.isObject()) {
            throw AppSettingsFormatError("Stored app settings are not a JSON object");
        }
        loaded = AppSettings::fromData(document.object());
    }
    // A change the user made while the load was running is newer than what was stored.
    if (!updatedBeforeLoad_) {
        settings_.add(loaded);
    }
}

QCoro::Task<> AppSettingsBloc::updateAppSettings(AppSettings settings) {
    if (!loaded_) {
        updatedBeforeLoad_ = true;
    }
    settings_.add(settings);
    const QString text = tamber::JsonValue(settings.toData()).toJsonText();
    co_await store_.setString(kStoreKey, text);
}

QCoro::Task<> AppSettingsBloc::updateAppSettingsBuilder(
    std::function<AppSettings(const AppSettings&)> change) {
    const auto& current = settings_.value();
    if (!current) {
        co_return;
    }
    co_await updateAppSettings(change(*current));
}

}  // namespace parlo
