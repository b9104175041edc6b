#pragma once

#include <string>

namespace quillpost {

// Text as UTF-16 code units, the unit of insertion on every platform.
using WideString = std::u16string;

// The UTF-16 form of a UTF-8 text. Invalid sequences become U+FFFD; the text ends at the first
// zero byte.
WideString Utf8ToWide(const std::string& utf8);

// Types every unit at the focused text cursor as a key press and release, in order. A line
// feed is preceded by Shift+Return. True when every unit was injected.
bool TypeText(const WideString& text);

// Puts the text on the clipboard, injects Control+V and puts the previous clipboard text back
// 50 ms later. True when the paste keystroke was injected.
bool PasteViaClipboard(const WideString& text);

}  // namespace quillpost
