#pragma once

#include "tamber_utils/reactive/stream.h"

#include <QCoroTask>
#include <QDebug>
#include <QList>

namespace parlo::keyboard {

enum class KeyCodeEventType { down, up };

// One transition of a watched key, by its Windows virtual-key code.
struct KeyCodeEvent {
    int keyCode = 0;
    KeyCodeEventType type = KeyCodeEventType::down;
    bool operator==(const KeyCodeEvent&) const = default;
};

QDebug operator<<(QDebug debug, const KeyCodeEvent& event);

// The global keyboard listener as the hotkey logic uses it (the native tools plug-in's
// keyboard channels in the app). Subscribing to a stream of listen() starts watching those
// codes; cancelling the last subscription stops it.
class HotkeyListener {
public:
    virtual ~HotkeyListener() = default;
    virtual tamber::Stream<KeyCodeEvent> listen(QList<int> keyCodes) = 0;
    virtual QCoro::Task<> clearAll() = 0;
};

}  // namespace parlo::keyboard
