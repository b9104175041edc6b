#pragma once

#include "parlo_app/blocs/hotkey/keyboard_listener.h"
#include "parlo_db/settings/logical_key.h"

#include <QSet>

#include <memory>

namespace parlo {

// The combined signal of a hotkey: all of its keys held, or any of them released.
enum class KeyEventType { down, up };

// Combines the separate key-downs and key-ups of the keyboard listener into one signal per
// hotkey. The Media Record key alone counts as the whole hotkey.
class HotkeyCombinerListener {
public:
    HotkeyCombinerListener(QList<LogicalKey> hotkeys, keyboard::HotkeyListener& keyboard);
    ~HotkeyCombinerListener();

    // A new broadcast stream on the keyboard listener; it stops listening when its last
    // subscriber leaves.
    tamber::Stream<KeyEventType> stream();

    const QList<int>& listenCodes() const { return listenCodes_; }

private:
    struct Combination;

    keyboard::HotkeyListener& keyboard_;
    QList<int> listenCodes_;
    QSet<int> requiredCodes_;
    std::vector<std::shared_ptr<Combination>> combinations_;
};

}  // namespace parlo
