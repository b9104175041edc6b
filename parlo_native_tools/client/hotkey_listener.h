#pragma once

#include "parlo_native_tools/client/key_code_event.h"
#include "tamber_utils/reactive/stream.h"

#include <QCoroTask>
#include <QList>

namespace parlo_native_tools {

// What the hotkey logic needs of the global keyboard listener. Subscribing to a stream of
// listen() starts watching those key codes; cancelling its last subscription stops it.
class HotkeyListener {
public:
    virtual ~HotkeyListener() = default;
    virtual tamber::Stream<KeyCodeEvent> listen(const QList<int>& keyCodes) = 0;
    virtual QCoro::Task<> clearAll() = 0;
};

}  // namespace parlo_native_tools
