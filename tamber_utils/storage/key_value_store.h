#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tamber {

// Text values by key. Every store puts its namespace and a full stop in front of each key, so
// two stores with the same namespace on the same storage see the same entries.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The stored text, or nullopt when there is none.
    virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    // Completes when the value is stored, replacing any earlier one.
    virtual QCoro::Task<> setString(QString key, QString value) = 0;
    // Completes when the entry is gone; no error when there was none.
    virtual QCoro::Task<> removeValue(QString key) = 0;
};

// A storage failure; the message names the cause.
class KeyValueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "namespace.key", or the key itself without a namespace.
QString buildNamespacedKey(const std::optional<QString>& keyNamespace, const QString& key);

}  // namespace tamber
