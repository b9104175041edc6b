#include "tamber_utils/storage/shared_preferences_key_value_store.h"

#include <QSettings>

namespace tamber {
namespace {

void syncOrThrow(QSettings& settings) {
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw KeyValueStoreError(QStringLiteral("Cannot write the preferences file %1")
                                     .arg(settings.fileName())
                                     .toStdString());
    }
}

}  // namespace

SharedPreferencesKeyValueStore::SharedPreferencesKeyValueStore(std::optional<QString> keyNamespace)
    : namespace_(std::move(keyNamespace)) {}

QCoro::Task<std::optional<QString>> SharedPreferencesKeyValueStore::getString(QString key) {
    // No cache: every call reads what the platform storage holds now.
    QSettings settings;
    const QVariant stored = settings.value(buildNamespacedKey(namespace_, key));
    if (!stored.isValid() || stored.isNull()) {
        co_return std::nullopt;
    }
    co_return stored.toString();
}

QCoro::Task<> SharedPreferencesKeyValueStore::setString(QString key, QString value) {
    QSettings settings;
    settings.setValue(buildNamespacedKey(namespace_, key), value);
    syncOrThrow(settings);
    co_return;
}

QCoro::Task<> SharedPreferencesKeyValueStore::removeValue(QString key) {
    QSettings settings;
    settings.remove(buildNamespacedKey(namespace_, key));
    syncOrThrow(settings);
    co_return;
}

}  // namespace tamber
