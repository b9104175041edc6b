#include "tamber_utils/storage/key_value_store.h"

namespace tamber {

QString buildNamespacedKey(const std::optional<QString>& keyNamespace, const QString& key) {
    return keyNamespace ? *keyNamespace + QLatin1Char('.') + key : key;
}

}  // namespace tamber
