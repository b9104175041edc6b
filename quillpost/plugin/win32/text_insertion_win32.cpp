// Text insertion on Windows: SendInput for typing, the clipboard and Control+V for pasting.
#include "quillpost/plugin/common/text_insertion.h"
#include "quillpost/plugin/win32/unique_handle.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace quillpost {

namespace {

struct GlobalMemoryTraits : Win32HandleTraits<HGLOBAL> {
    static void Close(HGLOBAL memory) { GlobalFree(memory); }
};
using UniqueGlobal = UniqueResource<GlobalMemoryTraits>;

INPUT KeyInput(WORD virtual_key, WORD scan, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    input.ki.time = 0;
    input.ki.dwExtraInfo = 0;
    return input;
}

}  // namespace

WideString Utf8ToWide(const std::string& utf8) {
    if (utf8.empty()) {
        return WideString();
    }
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (needed <= 0) {
        return WideString();
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buffer.data(), needed);
    return WideString(reinterpret_cast<const char16_t*>(buffer.data()),
                      static_cast<size_t>(needed - 1));
}

namespace {

bool TypeUnits(const WideString& text) {
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            INPUT newline[4] = {
                KeyInput(VK_SHIFT, 0, 0),
                KeyInput(VK_RETURN, 0, 0),
                KeyInput(VK_RETURN, 0, KEYEVENTF_KEYUP),
                KeyInput(VK_SHIFT, 0, KEYEVENTF_KEYUP),
            };
            SendInput(4, newline, sizeof(INPUT));
        }
        INPUT inputs[2] = {
            KeyInput(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE),
            KeyInput(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP),
        };
        if (SendInput(2, inputs, sizeof(INPUT)) != 2) {
            return false;
        }
    }
    return true;
}

bool PasteAndRestore(const WideString& text) {
    if (text.empty()) {
        return true;
    }
    if (!OpenClipboard(nullptr)) {
        return false;
    }

    // Only Unicode text is kept; anything else on the clipboard is lost.
    UniqueGlobal backup;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        HANDLE current = GetClipboardData(CF_UNICODETEXT);
        if (current) {
            const SIZE_T size = GlobalSize(current);
            backup.reset(GlobalAlloc(GMEM_MOVEABLE, size));
            if (backup) {
                void* from = GlobalLock(current);
                void* to = GlobalLock(backup.get());
                if (from && to) {
                    std::memcpy(to, from, size);
                }
                if (to) {
                    GlobalUnlock(backup.get());
                }
                if (from) {
                    GlobalUnlock(current);
                }
                // An uncopied block holds whatever the allocator left there: restore nothing.
                if (!from || !to) {
                    backup.reset();
                }
            }
        }
    }

    EmptyClipboard();

    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, bytes));
    void* target = block ? GlobalLock(block.get()) : nullptr;
    if (!target) {
        CloseClipboard();
        return false;
    }
    std::memcpy(target, text.data(), text.size() * sizeof(wchar_t));
    static_cast<wchar_t*>(target)[text.size()] = L'\0';
    GlobalUnlock(block.get());
    if (!SetClipboardData(CF_UNICODETEXT, block.get())) {
        CloseClipboard();
        return false;
    }
    block.release();  // the clipboard owns it now
    CloseClipboard();

    INPUT paste[4] = {
        KeyInput(VK_CONTROL, 0, 0),
        KeyInput('V', 0, 0),
        KeyInput('V', 0, KEYEVENTF_KEYUP),
        KeyInput(VK_CONTROL, 0, KEYEVENTF_KEYUP),
    };
    if (SendInput(4, paste, sizeof(INPUT)) != 4) {
        return false;
    }

    Sleep(50);

    if (backup && OpenClipboard(nullptr)) {
        EmptyClipboard();
        if (SetClipboardData(CF_UNICODETEXT, backup.get())) {
            backup.release();
        }
        CloseClipboard();
    }
    return true;
}

bool Reported(bool outcome, const InsertionOutcome& arrived) {
    if (arrived) {
        arrived(outcome);
    }
    return outcome;
}

}  // namespace

// SendInput returns once the input is queued; nothing needs tidying after it.
bool TypeText(const WideString& text, const InsertionOutcome& arrived) {
    return Reported(TypeUnits(text), arrived);
}

bool PasteViaClipboard(const WideString& text, const InsertionOutcome& arrived) {
    return Reported(PasteAndRestore(text), arrived);
}

}  // namespace quillpost
