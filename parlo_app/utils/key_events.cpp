#include "parlo_app/utils/key_events.h"

#include "parlo_app/utils/hotkeys.h"

#include <QKeyEvent>

namespace parlo {

namespace {

using namespace LogicalKeys;

std::optional<LogicalKey> sidedModifier(const QKeyEvent& event) {
#ifdef Q_OS_WIN
    // Windows reports the generic virtual key; the scan code and its extended bit tell the side.
    const quint32 scan = event.nativeScanCode();
    const bool extended = (scan & 0x100) != 0 || (scan & 0xE000) == 0xE000;
    switch (event.key()) {
        case Qt::Key_Control:
            return extended ? LogicalKey::controlRight() : LogicalKey::controlLeft();
        case Qt::Key_Shift:
            return (scan & 0xFF) == 0x36 ? LogicalKey::shiftRight() : LogicalKey::shiftLeft();
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return extended || event.key() == Qt::Key_AltGr ? LogicalKey::altRight()
                                                            : LogicalKey::altLeft();
        case Qt::Key_Meta:
            return (scan & 0xFF) == 0x5C ? LogicalKey::metaRight() : LogicalKey::metaLeft();
        default:
            return std::nullopt;
    }
#else
    // X11 keysyms of the sided modifiers.
    switch (event.nativeVirtualKey()) {
        case 0xffe3:
            return LogicalKey::controlLeft();
        case 0xffe4:
            return LogicalKey::controlRight();
        case 0xffe1:
            return LogicalKey::shiftLeft();
        case 0xffe2:
            return LogicalKey::shiftRight();
        case 0xffe9:
            return LogicalKey::altLeft();
        case 0xffea:
        case 0xfe03:  // AltGr
            return LogicalKey::altRight();
        case 0xffeb:
            return LogicalKey::metaLeft();
        case 0xffec:
            return LogicalKey::metaRight();
        default:
            break;
    }
    switch (event.key()) {
        case Qt::Key_Control:
            return LogicalKey{kControl};
        case Qt::Key_Shift:
            return LogicalKey{kShift};
        case Qt::Key_Alt:
            return LogicalKey{kAlt};
        case Qt::Key_AltGr:
            return LogicalKey::altRight();
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return event.key() == Qt::Key_Super_R   ? LogicalKey::metaRight()
                   : event.key() == Qt::Key_Super_L ? LogicalKey::metaLeft()
                                                    : LogicalKey{kMeta};
        default:
            return std::nullopt;
    }
#endif
}

}  // namespace

std::optional<LogicalKey> logicalKeyFromKeyEvent(const QKeyEvent& event) {
    if (auto modifier = sidedModifier(event)) {
        return modifier;
    }
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9) {
        return LogicalKey{kNumpad0 + (key - Qt::Key_0)};
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return LogicalKey::letter(static_cast<char>('a' + (key - Qt::Key_A)));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return LogicalKey::digit(static_cast<char>('0' + (key - Qt::Key_0)));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return LogicalKey{kF1 + (key - Qt::Key_F1)};
    }
    switch (key) {
        case Qt::Key_Space:
            return LogicalKey{kSpace};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return LogicalKey{kEnter};
        case Qt::Key_Backspace:
            return LogicalKey{kBackspace};
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return LogicalKey{kTab};
        case Qt::Key_Escape:
            return LogicalKey{kEscape};
        case Qt::Key_Delete:
            return LogicalKey{kDelete};
        case Qt::Key_CapsLock:
            return LogicalKey{kCapsLock};
        case Qt::Key_Down:
            return LogicalKey{kArrowDown};
        case Qt::Key_Left:
            return LogicalKey{kArrowLeft};
        case Qt::Key_Right:
            return LogicalKey{kArrowRight};
        case Qt::Key_Up:
            return LogicalKey{kArrowUp};
        case Qt::Key_End:
            return LogicalKey{kEnd};
        case Qt::Key_Home:
            return LogicalKey{kHome};
        case Qt::Key_PageDown:
            return LogicalKey{kPageDown};
        case Qt::Key_PageUp:
            return LogicalKey{kPageUp};
        case Qt::Key_Insert:
            return LogicalKey{kInsert};
        case Qt::Key_MediaRecord:
            return LogicalKey{kMediaRecord};
        default:
            break;
    }
    // Other printable keys: the lower-case character.
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace()) {
        return LogicalKey{static_cast<qint64>(text.at(0).toLower().unicode())};
    }
    return std::nullopt;
}

}  // namespace parlo
