#pragma once

#include "platform_channels/encodable_value.h"

#include <QDebug>
#include <QString>

namespace parlo_native_tools {

enum class KeyCodeEventType { down, up };

// One key transition reported by the keyboard listener.
struct KeyCodeEvent {
    int keyCode = 0;
    KeyCodeEventType type = KeyCodeEventType::down;

    friend bool operator==(const KeyCodeEvent& a, const KeyCodeEvent& b) {
        return a.keyCode == b.keyCode && a.type == b.type;
    }
    friend bool operator!=(const KeyCodeEvent& a, const KeyCodeEvent& b) { return !(a == b); }

    QString toString() const;
};

// Decodes one event of the keyboard event channel (a map with "keyCode" and "status"). Throws
// std::invalid_argument for an unknown status or a value of the wrong type.
KeyCodeEvent decodeKeyCodeEvent(const platform_channels::EncodableValue& value);

QDebug operator<<(QDebug debug, const KeyCodeEvent& event);

}  // namespace parlo_native_tools
