#include "parlo_app/utils/hotkeys.h"

#include <QHash>

namespace parlo {

namespace {

using namespace LogicalKeys;

const QHash<qint64, QString>& namedKeys() {
    static const QHash<qint64, QString> names = [] {
        QHash<qint64, QString> n{
            {kSpace, QStringLiteral("Space")},
            {kBackspace, QStringLiteral("Backspace")},
            {kTab, QStringLiteral("Tab")},
            {kEnter, QStringLiteral("Enter")},
            {kEscape, QStringLiteral("Escape")},
            {kDelete, QStringLiteral("Delete")},
            {kCapsLock, QStringLiteral("Caps Lock")},
            {kArrowDown, QStringLiteral("Arrow Down")},
            {kArrowLeft, QStringLiteral("Arrow Left")},
            {kArrowRight, QStringLiteral("Arrow Right")},
            {kArrowUp, QStringLiteral("Arrow Up")},
            {kEnd, QStringLiteral("End")},
            {kHome, QStringLiteral("Home")},
            {kPageDown, QStringLiteral("Page Down")},
            {kPageUp, QStringLiteral("Page Up")},
            {kInsert, QStringLiteral("Insert")},
            {kMediaRecord, QStringLiteral("Media Record")},
            {kAlt, QStringLiteral("Alt")},
            {kControl, QStringLiteral("Control")},
            {kMeta, QStringLiteral("Meta")},
            {kShift, QStringLiteral("Shift")},
            {LogicalKey::altLeft().keyId, QStringLiteral("Alt Left")},
            {LogicalKey::altRight().keyId, QStringLiteral("Alt Right")},
            {LogicalKey::controlLeft().keyId, QStringLiteral("Control Left")},
            {LogicalKey::controlRight().keyId, QStringLiteral("Control Right")},
            {LogicalKey::metaLeft().keyId, QStringLiteral("Meta Left")},
            {LogicalKey::metaRight().keyId, QStringLiteral("Meta Right")},
            {LogicalKey::shiftLeft().keyId, QStringLiteral("Shift Left")},
            {LogicalKey::shiftRight().keyId, QStringLiteral("Shift Right")},
        };
        for (int i = 0; i < 24; ++i) {
            n.insert(kF1 + i, QStringLiteral("F%1").arg(i + 1));
        }
        for (int i = 0; i < 10; ++i) {
            n.insert(kNumpad0 + i, QStringLiteral("Numpad %1").arg(i));
        }
        return n;
    }();
    return names;
}

// The text of each modifier in a hotkey.
const QHash<qint64, QString>& modifierTexts() {
    static const QHash<qint64, QString> texts{
        {kMeta, QStringLiteral("Win")},
        {LogicalKey::metaLeft().keyId, QStringLiteral("Win (Links)")},
        {LogicalKey::metaRight().keyId, QStringLiteral("Win (Rechts)")},
        {kControl, QStringLiteral("Ctrl")},
        {LogicalKey::controlLeft().keyId, QStringLiteral("Ctrl (Links)")},
        {LogicalKey::controlRight().keyId, QStringLiteral("Ctrl (Rechts)")},
        {kShift, QStringLiteral("Shift")},
        {LogicalKey::shiftLeft().keyId, QStringLiteral("Shift (Links)")},
        {LogicalKey::shiftRight().keyId, QStringLiteral("Shift (Rechts)")},
        {kAlt, QStringLiteral("Alt")},
        {LogicalKey::altLeft().keyId, QStringLiteral("Alt (Links)")},
        {LogicalKey::altRight().keyId, QStringLiteral("Alt (Rechts)")},
    };
    return texts;
}

}  // namespace

QString keyLabel(LogicalKey key) {
    const auto named = namedKeys().constFind(key.keyId);
    if (named != namedKeys().constEnd()) {
        return *named;
    }
    // Keys of the Unicode plane are labelled with their character, letters in upper case.
    if (key.keyId > 0x20 && key.keyId <= 0x10ffff && key.keyId != 0x7f) {
        const char32_t codePoint = static_cast<char32_t>(key.keyId);
        return QString::fromUcs4(&codePoint, 1).toUpper();
    }
    return {};
}

bool isModifierKey(LogicalKey key) {
    return modifierTexts().contains(key.keyId);
}

bool isLetterOrNumberKey(LogicalKey key) {
    const QString label = keyLabel(key);
    if (label.size() != 1) {
        return false;
    }
    const QChar c = label.at(0);
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

QString parseHotkey(const QList<LogicalKey>& keys) {
    QStringList modifiers;
    QStringList others;
    for (const LogicalKey key : keys) {
        if (isModifierKey(key)) {
            modifiers.append(modifierTexts().value(key.keyId, keyLabel(key)));
            continue;
        }
        const QString label = keyLabel(key);
        if (label.isEmpty()) {
            continue;
        }
        others.append(isLetterOrNumberKey(key) ? label.toUpper() : label);
    }
    return (modifiers + others).join(QStringLiteral(" + "));
}

int windowsKeyCodeFromLogicalKey(LogicalKey key) {
    const qint64 id = key.keyId;
    if (id >= 0x61 && id <= 0x7a) {
        return int(id - 0x61) + 65;
    }
    if (id >= 0x30 && id <= 0x39) {
        return int(id - 0x30) + 48;
    }
    if (id >= kNumpad0 && id <= kNumpad0 + 9) {
        return int(id - kNumpad0) + 96;
    }
    if (id >= kF1 && id <= kF1 + 14) {
        return int(id - kF1) + 112;
    }
    static const QHash<qint64, int> codes{
        {kSpace, 32},
        {kEnter, 13},
        {kBackspace, 8},
        {kTab, 9},
        {kArrowDown, 40},
        {kArrowLeft, 37},
        {kArrowRight, 39},
        {kArrowUp, 38},
        {LogicalKey::controlLeft().keyId, 162},
        {LogicalKey::controlRight().keyId, 163},
        {LogicalKey::shiftLeft().keyId, 160},
        {LogicalKey::shiftRight().keyId, 161},
        {LogicalKey::altLeft().keyId, 164},
        {LogicalKey::altRight().keyId, 165},
        // The Windows keys are watched under the Control keys' codes.
        {LogicalKey::metaLeft().keyId, 162},
        {LogicalKey::metaRight().keyId, 163},
        {kMediaRecord, kRecordKeyNativeCode},
    };
    return codes.value(id, -1);
}

}  // namespace parlo
