#pragma once

#include "parlo_db/settings/logical_key.h"

#include <QList>
#include <QString>

namespace parlo {

// Key ids of the keyboard model beyond the ones LogicalKey names itself.
namespace LogicalKeys {
inline constexpr qint64 kSpace = 0x20;
inline constexpr qint64 kBackspace = 0x100000008;
inline constexpr qint64 kTab = 0x100000009;
inline constexpr qint64 kEnter = 0x10000000d;
inline constexpr qint64 kEscape = 0x10000001b;
inline constexpr qint64 kDelete = 0x10000007f;
inline constexpr qint64 kCapsLock = 0x100000104;
inline constexpr qint64 kArrowDown = 0x100000301;
inline constexpr qint64 kArrowLeft = 0x100000302;
inline constexpr qint64 kArrowRight = 0x100000303;
inline constexpr qint64 kArrowUp = 0x100000304;
inline constexpr qint64 kEnd = 0x100000305;
inline constexpr qint64 kHome = 0x100000306;
inline constexpr qint64 kPageDown = 0x100000307;
inline constexpr qint64 kPageUp = 0x100000308;
inline constexpr qint64 kInsert = 0x100000407;
inline constexpr qint64 kF1 = 0x100000801;  // F1 ... F24 follow in order
inline constexpr qint64 kMediaRecord = 0x100000d30;
inline constexpr qint64 kNumpad0 = 0x200000230;  // numeric pad 0 ... 9 follow in order
inline constexpr qint64 kAlt = 0x200000200;      // unsided modifiers
inline constexpr qint64 kControl = 0x200000201;
inline constexpr qint64 kMeta = 0x200000202;
inline constexpr qint64 kShift = 0x200000203;
}  // namespace LogicalKeys

// The native code of the Media Record key; it starts dictation whatever the hotkey is.
inline constexpr int kRecordKeyNativeCode = 121;

// The toolkit's label of a key: the character for printable keys, else its name. Empty for
// keys without one.
QString keyLabel(LogicalKey key);

// The Windows, Control, Shift and Alt keys: unsided, left and right.
bool isModifierKey(LogicalKey key);
// A key whose label is exactly one character "A"-"Z", "a"-"z" or "0"-"9".
bool isLetterOrNumberKey(LogicalKey key);

// The text a hotkey is shown with: modifiers first, then the other keys, joined by " + ".
QString parseHotkey(const QList<LogicalKey>& keys);

// The Windows virtual-key code the keyboard listener watches for a key; -1 for keys it cannot
// watch (including the unsided modifiers). The Windows keys map to the Control keys' codes.
int windowsKeyCodeFromLogicalKey(LogicalKey key);
inline int nativeKeyCodeFromLogicalKey(LogicalKey key) {
    return windowsKeyCodeFromLogicalKey(key);
}

}  // namespace parlo
