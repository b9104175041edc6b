// UTF-8 to UTF-16 with the results of MultiByteToWideChar on Windows: invalid sequences become
// U+FFFD and the text ends at the first zero byte.
#include "quillpost/plugin/common/text_insertion.h"

namespace quillpost {

WideString Utf8ToWide(const std::string& utf8) {
    WideString out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n && s[i] != 0) {
        const unsigned char b = s[i];
        char32_t cp = 0;
        size_t len = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xc2 && b <= 0xdf) {
            cp = b & 0x1f;
            len = 2;
            min = 0x80;
        } else if (b >= 0xe0 && b <= 0xef) {
            cp = b & 0x0f;
            len = 3;
            min = 0x800;
        } else if (b >= 0xf0 && b <= 0xf4) {
            cp = b & 0x07;
            len = 4;
            min = 0x10000;
        } else {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xc0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (c & 0x3f);
        }
        if (k < len || cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            // One replacement per maximal invalid prefix.
            out.push_back(0xfffd);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace quillpost
