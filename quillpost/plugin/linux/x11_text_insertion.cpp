// Text insertion on X11: typing through XTest, pasting through the CLIPBOARD selection.
#include "quillpost/plugin/common/text_insertion.h"
#include "quillpost/plugin/linux/x11_clipboard.h"
#include "quillpost/plugin/linux/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace quillpost {

namespace {

// Time for the target to read a temporary key mapping before it changes again.
constexpr auto kRemapGrace = std::chrono::milliseconds(100);
constexpr auto kClipboardRestoreDelay = std::chrono::milliseconds(50);
// How long a paste target may take to fetch the clipboard before the old text comes back.
constexpr auto kClipboardFetchTimeout = std::chrono::milliseconds(1000);

bool HasXTest(const X11Connection& connection) {
    int event = 0, error = 0, major = 0, minor = 0;
    return connection && XTestQueryExtension(connection.get(), &event, &error, &major, &minor);
}

KeySym KeysymFor(char32_t cp) {
    switch (cp) {
        case 0x08:
            return XK_BackSpace;
        case 0x09:
            return XK_Tab;
        case 0x0a:
            return XK_Linefeed;
        case 0x0d:
            return XK_Return;
        case 0x1b:
            return XK_Escape;
        case 0x7f:
            return XK_Delete;
        default:
            break;
    }
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) {
        return cp;
    }
    return 0x01000000 | cp;
}

struct Key {
    KeyCode code = 0;
    bool shift = false;
};

// The keyboard map as it was before typing, plus temporary mappings on unused key codes.
class KeyMap {
public:
    explicit KeyMap(Display* display) : display_(display) {
        XDisplayKeycodes(display_, &min_, &max_);
        KeySym* syms =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(min_), max_ - min_ + 1, &perCode_);
        if (syms) {
            original_.assign(syms, syms + (max_ - min_ + 1) * perCode_);
            XFree(syms);
        }
        for (int code = max_; code >= min_; --code) {
            const auto begin = original_.begin() + (code - min_) * perCode_;
            if (std::all_of(begin, begin + perCode_, [](KeySym s) { return s == NoSymbol; })) {
                spare_.push_back(static_cast<KeyCode>(code));
            }
        }
    }

    std::optional<Key> Find(KeySym sym) const {
        for (int level = 0; level < std::min(perCode_, 2); ++level) {
            for (int code = min_; code <= max_; ++code) {
                if (original_[(code - min_) * perCode_ + level] == sym) {
                    return Key{static_cast<KeyCode>(code), level == 1};
                }
            }
        }
        return std::nullopt;
    }

    size_t SpareCount() const { return spare_.size(); }
    bool HasTemporary() const { return used_ > 0; }

    // Maps each symbol onto its own unused key code; returns their keys in order. One request
    // covers the whole range, so the target re-reads its keyboard map once.
    std::vector<Key> MapTemporarily(const std::vector<KeySym>& syms) {
        std::vector<KeySym> range = original_;
        std::vector<Key> keys;
        for (size_t i = 0; i < syms.size(); ++i) {
            auto* entry = &range[(spare_[i] - min_) * perCode_];
            std::fill(entry, entry + perCode_, NoSymbol);
            entry[0] = syms[i];
            if (perCode_ > 1) {
                entry[1] = syms[i];
            }
            keys.push_back(Key{spare_[i], false});
        }
        used_ = std::max(used_, syms.size());
        if (!syms.empty()) {
            Apply(range);
        }
        return keys;
    }

    void Restore() {
        if (used_ > 0) {
            Apply(original_);
            used_ = 0;
        }
    }

private:
    // Writes every spare code used so far (spare codes are listed from the highest down).
    void Apply(const std::vector<KeySym>& syms) {
        const int low = spare_[used_ - 1];
        const int high = spare_[0];
        XChangeKeyboardMapping(display_, low, perCode_,
                               const_cast<KeySym*>(&syms[(low - min_) * perCode_]), high - low + 1);
        XSync(display_, False);
    }

    Display* display_;
    int min_ = 0;
    int max_ = 0;
    int perCode_ = 0;
    std::vector<KeySym> original_;
    std::vector<KeyCode> spare_;
    size_t used_ = 0;
};

void Tap(Display* d, Key key, KeyCode shift) {
    if (key.shift) {
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    }
    XTestFakeKeyEvent(d, key.code, True, CurrentTime);
    XTestFakeKeyEvent(d, key.code, False, CurrentTime);
    if (key.shift) {
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
    }
}

// One typed unit: a symbol, optionally preceded by Shift+Return for a line feed.
struct Stroke {
    KeySym sym;
    bool shift_return_first;
};

std::vector<Stroke> StrokesFor(const WideString& text) {
    std::vector<Stroke> strokes;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
            text[i + 1] <= 0xdfff) {
            // X11 types whole code points; the pair arrives as the same two units.
            cp = 0x10000 + ((cp - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (cp >= 0xd800 && cp <= 0xdfff) {
            cp = 0xfffd;
        }
        strokes.push_back(Stroke{KeysymFor(cp), cp == 0x0a});
    }
    return strokes;
}

}  // namespace

bool TypeText(const WideString& text, const InsertionOutcome& arrived) {
    if (text.empty()) {
        if (arrived) {
            arrived(true);
        }
        return true;
    }
    X11Connection connection;
    if (!HasXTest(connection)) {
        return false;
    }
    Display* d = connection.get();
    KeyMap map(d);
    const auto shift = map.Find(XK_Shift_L);
    const auto ret = map.Find(XK_Return);
    if (!shift || !ret) {
        return false;
    }
    const std::vector<Stroke> strokes = StrokesFor(text);

    size_t next = 0;
    bool ok = true;
    while (next < strokes.size() && ok) {
        // A run of strokes whose missing symbols fit onto the unused key codes at once.
        std::vector<KeySym> missing;
        std::map<KeySym, Key> keys;
        size_t end = next;
        for (; end < strokes.size(); ++end) {
            const KeySym sym = strokes[end].sym;
            if (keys.count(sym) ||
                std::find(missing.begin(), missing.end(), sym) != missing.end()) {
                continue;
            }
            if (auto key = map.Find(sym)) {
                keys[sym] = *key;
                continue;
            }
            if (missing.size() == map.SpareCount()) {
                break;
            }
            missing.push_back(sym);
        }
        if (end == next) {
            // Not even one symbol can be mapped.
            ok = false;
            break;
        }
        const auto temporary = map.MapTemporarily(missing);
        for (size_t i = 0; i < missing.size(); ++i) {
            keys[missing[i]] = temporary[i];
        }
        for (size_t i = next; i < end; ++i) {
            if (strokes[i].shift_return_first) {
                XTestFakeKeyEvent(d, shift->code, True, CurrentTime);
                XTestFakeKeyEvent(d, ret->code, True, CurrentTime);
                XTestFakeKeyEvent(d, ret->code, False, CurrentTime);
                XTestFakeKeyEvent(d, shift->code, False, CurrentTime);
            }
            Tap(d, keys.at(strokes[i].sym), shift->code);
        }
        next = end;
        if (!missing.empty() && next < strokes.size()) {
            // The next run remaps these codes: the target must have read this mapping first.
            XSync(d, False);
            std::this_thread::sleep_for(kRemapGrace);
            map.Restore();
        }
    }
    // A refused key mapping or key event means the text did not arrive as given.
    const bool typed = !connection.Sync() && ok;
    if (arrived) {
        arrived(typed);
    }
    if (map.HasTemporary()) {
        std::this_thread::sleep_for(kRemapGrace);
        map.Restore();
        connection.Sync();
    }
    return typed;
}

namespace {

bool PasteAndRestore(const WideString& text) {
    if (text.empty()) {
        return true;
    }
    X11Connection connection;
    if (!HasXTest(connection)) {
        return false;
    }
    Display* d = connection.get();
    const std::optional<std::string> backup = ReadX11ClipboardText();

    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
            text[i + 1] <= 0xdfff) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (cp >= 0xd800 && cp <= 0xdfff) {
            cp = 0xfffd;
        }
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xc0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            utf8 += static_cast<char>(0xe0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            utf8 += static_cast<char>(0xf0 | (cp >> 18));
            utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    auto& clipboard = X11ClipboardOwner::Instance();
    if (!clipboard.SetText(utf8)) {
        return false;
    }
    KeyMap map(d);
    const auto control = map.Find(XK_Control_L);
    const auto v = map.Find(XK_v);
    if (!control || !v) {
        return false;
    }
    XTestFakeKeyEvent(d, control->code, True, CurrentTime);
    XTestFakeKeyEvent(d, v->code, True, CurrentTime);
    XTestFakeKeyEvent(d, v->code, False, CurrentTime);
    XTestFakeKeyEvent(d, control->code, False, CurrentTime);
    const bool injected = !connection.Sync();

    std::this_thread::sleep_for(kClipboardRestoreDelay);
    clipboard.WaitUntilTextFetched(kClipboardFetchTimeout);
    if (backup) {
        clipboard.SetText(*backup);
    }
    return injected;
}

}  // namespace

bool PasteViaClipboard(const WideString& text, const InsertionOutcome& arrived) {
    const bool pasted = PasteAndRestore(text);
    if (arrived) {
        arrived(pasted);
    }
    return pasted;
}
}  // namespace quillpost
