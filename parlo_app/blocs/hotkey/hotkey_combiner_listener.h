#pragma once

#include "parlo_db/settings/logical_key.h"
#include "parlo_native_tools/client/hotkey_listener.h"

#include <QSet>

namespace parlo {

// The combined signal of a hotkey: all of its keys held (down), or any of them released (up).
using KeyEventType = parlo_native_tools::KeyCodeEventType;

// Combines the separate key-downs and key-ups of the keyboard listener into one signal per
// hotkey. The Media Record key alone counts as the whole hotkey.
class HotkeyCombinerListener {
public:
    // `keyboard` must outlive the streams.
    HotkeyCombinerListener(QList<LogicalKey> hotkeys, parlo_native_tools::HotkeyListener& keyboard);

    // A broadcast stream that listens to the keyboard from its first subscriber to its last;
    // it does not need this object once made.
    tamber::Stream<KeyEventType> stream() const;

    const QList<int>& listenCodes() const { return listenCodes_; }

private:
    parlo_native_tools::HotkeyListener& keyboard_;
    QList<int> listenCodes_;
    QSet<int> requiredCodes_;
};

}  // namespace parlo
