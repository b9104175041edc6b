#pragma once

#include "tamber_utils/storage/key_value_store.h"

namespace tamber {

// Plain per-user preferences (QSettings in the user scope of the application).
class SharedPreferencesKeyValueStore final : public KeyValueStore {
public:
    explicit SharedPreferencesKeyValueStore(std::optional<QString> keyNamespace = std::nullopt);

    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<> setString(QString key, QString value) override;
    QCoro::Task<> removeValue(QString key) override;

private:
    std::optional<QString> namespace_;
};

}  // namespace tamber
