#pragma once

#include "tamber_utils/storage/key_value_store.h"

namespace tamber {

// Secrets in the platform's secure storage (Windows Credential Manager, the Secret Service on
// Linux), encrypted for the current user. There is no plain-text fallback: without a working
// secure storage every call fails with an error naming the cause.
class SecureKeyValueStore final : public KeyValueStore {
public:
    // `service` groups the entries in the platform store; the application name by default.
    explicit SecureKeyValueStore(QString keyNamespace, QString service = {});

    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<> setString(QString key, QString value) override;
    QCoro::Task<> removeValue(QString key) override;

private:
    QString namespace_;
    QString service_;
};

}  // namespace tamber
