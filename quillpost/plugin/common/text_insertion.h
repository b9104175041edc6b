#pragma once

#include <functional>
#include <string>

namespace quillpost {

// Text as UTF-16 code units, the unit of insertion on every platform.
using WideString = std::u16string;

// The UTF-16 form of a UTF-8 text. Invalid sequences become U+FFFD; the text ends at the first
// zero byte.
WideString Utf8ToWide(const std::string& utf8);

// Hears whether an insertion arrived as soon as that is known, while the routine may still be
// tidying up; the routine returns the same outcome afterwards.
using InsertionOutcome = std::function<void(bool inserted)>;

// Types every unit at the focused text cursor as a key press and release, in order. A line
// feed is preceded by Shift+Return. True when every unit was injected. Where typing needs a
// temporary key mapping, the mapping stays until the target had time to read it: `arrived`
// hears the outcome before that wait.
bool TypeText(const WideString& text, const InsertionOutcome& arrived = {});

// Puts the text on the clipboard, injects Control+V and puts the previous clipboard text back
// 50 ms later. True when the paste keystroke was injected. `arrived` hears the outcome only
// once the old clipboard text is back, so that nothing the caller does next meets the
// temporary clipboard.
bool PasteViaClipboard(const WideString& text, const InsertionOutcome& arrived = {});

}  // namespace quillpost
