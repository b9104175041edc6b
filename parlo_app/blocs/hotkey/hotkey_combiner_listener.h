#pragma once

#include "parlo_db/settings/logical_key.h"
#include "parlo_native_tools/client/hotkey_listener.h"

#include <QSet>

#include <memory>

namespace parlo {

// The combined signal of a hotkey: all of its keys held (down), or any of them released (up).
using KeyEventType = parlo_native_tools::KeyCodeEventType;

// Combines the separate key-downs and key-ups of the keyboard listener into one signal per
// hotkey. The Media Record key alone counts as the whole hotkey.
class HotkeyCombinerListener {
public:
    HotkeyCombinerListener(QList<LogicalKey> hotkeys, parlo_native_tools::HotkeyListener& keyboard);
    ~HotkeyCombinerListener();

    // A new broadcast stream on the keyboard listener; it stops listening when its last
    // subscriber leaves.
    tamber::Stream<KeyEventType> stream();

    const QList<int>& listenCodes() const { return listenCodes_; }

private:
    struct Combination;

    parlo_native_tools::HotkeyListener& keyboard_;
    QList<int> listenCodes_;
    QSet<int> requiredCodes_;
    std::vector<std::shared_ptr<Combination>> combinations_;
};

}  // namespace parlo
