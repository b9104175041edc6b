#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace parlo {

// A key of the keyboard model that hotkeys are stored and compared by: a 64-bit identifier.
// Letters use the code of the lower-case letter, digits their character code; modifier keys
// live in a plane of their own.
struct LogicalKey {
    qint64 keyId = 0;

    friend bool operator==(LogicalKey, LogicalKey) = default;

    static constexpr LogicalKey letter(char lowerCase) { return {lowerCase}; }
    static constexpr LogicalKey digit(char digit) { return {digit}; }

    static constexpr qint64 kModifierPlane = 0x200000000;
    static constexpr LogicalKey controlLeft() { return {kModifierPlane + 0x100}; }
    static constexpr LogicalKey controlRight() { return {kModifierPlane + 0x101}; }
    static constexpr LogicalKey shiftLeft() { return {kModifierPlane + 0x102}; }
    static constexpr LogicalKey shiftRight() { return {kModifierPlane + 0x103}; }
    static constexpr LogicalKey altLeft() { return {kModifierPlane + 0x104}; }
    static constexpr LogicalKey altRight() { return {kModifierPlane + 0x105}; }
    static constexpr LogicalKey metaLeft() { return {kModifierPlane + 0x106}; }
    static constexpr LogicalKey metaRight() { return {kModifierPlane + 0x107}; }
};

inline size_t qHash(LogicalKey key, size_t seed = 0) {
    return ::qHash(key.keyId, seed);
}

}  // namespace parlo
