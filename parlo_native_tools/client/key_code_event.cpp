#include "parlo_native_tools/client/key_code_event.h"

#include "parlo_native_tools/client/usb_hid_decoding.h"

#include <stdexcept>

namespace parlo_native_tools {

QString KeyCodeEvent::toString() const {
    return QStringLiteral("KeyCodeEvent{keyCode: %1, type: %2}")
        .arg(keyCode)
        .arg(type == KeyCodeEventType::down ? QStringLiteral("down") : QStringLiteral("up"));
}

KeyCodeEvent decodeKeyCodeEvent(const platform_channels::EncodableValue& value) {
    const auto& map = decoding::asMap(value, "a keyboard event");
    const QString status = decoding::requiredText(map, "status");
    KeyCodeEvent event;
    if (status == QLatin1String("down")) {
        event.type = KeyCodeEventType::down;
    } else if (status == QLatin1String("up")) {
        event.type = KeyCodeEventType::up;
    } else {
        throw std::invalid_argument(("Unknown key event status: " + status).toStdString());
    }
    event.keyCode = static_cast<int>(decoding::requiredInt(map, "keyCode"));
    return event;
}

QDebug operator<<(QDebug debug, const KeyCodeEvent& event) {
    QDebugStateSaver saver(debug);
    debug.noquote() << event.toString();
    return debug;
}

}  // namespace parlo_native_tools
