// Windows: the insertion routines and both plug-in DLLs, observed through a low-level keyboard
// hook and the clipboard. Runs under Wine in the test suite.
#include "platform_channels/plugin_api.h"
#include "platform_channels/standard_codec.h"
#include "quillpost/plugin/common/text_insertion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform_channels;
using quillpost::WideString;

namespace {

struct KeyEvent {
    DWORD vk;
    DWORD scan;
    bool up;
    bool operator==(const KeyEvent& o) const { return vk == o.vk && scan == o.scan && up == o.up; }
};

std::ostream& operator<<(std::ostream& out, const KeyEvent& e) {
    return out << "{vk " << e.vk << ", scan " << e.scan << (e.up ? ", up}" : ", down}");
}

// A low-level keyboard hook on a thread of its own, recording every injected key event.
class KeyRecorder {
public:
    KeyRecorder() {
        thread_ = std::thread([this] {
            instance_ = this;
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its queue
            hook_ =
                SetWindowsHookExW(WH_KEYBOARD_LL, &KeyRecorder::Proc, GetModuleHandleW(nullptr), 0);
            threadId_ = GetCurrentThreadId();
            // Ready only once the loop runs: hook calls that find no running loop time out and
            // the event passes by unrecorded.
            PostThreadMessageW(threadId_, WM_APP, 0, 0);
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (msg.message == WM_APP) {
                    {
                        std::lock_guard lock(mutex_);
                        ready_ = true;
                    }
                    changed_.notify_all();
                    continue;
                }
                DispatchMessageW(&msg);
            }
            UnhookWindowsHookEx(hook_);
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~KeyRecorder() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        instance_ = nullptr;
    }
    bool installed() const { return hook_ != nullptr; }

    // Waits until `count` events arrived (or a generous time passed) and returns them.
    std::vector<KeyEvent> Take(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return std::exchange(events_, {});
    }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION && instance_) {
            const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
            {
                std::lock_guard lock(instance_->mutex_);
                // Virtual keys carry a scan code chosen by the system; only packets are compared.
                instance_->events_.push_back(KeyEvent{
                    info->vkCode, info->vkCode == VK_PACKET ? info->scanCode : 0,
                    (info->flags & LLKHF_UP) != 0 || wParam == WM_KEYUP || wParam == WM_SYSKEYUP});
            }
            instance_->changed_.notify_all();
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline KeyRecorder* instance_ = nullptr;
    std::thread thread_;
    HHOOK hook_ = nullptr;
    DWORD threadId_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::vector<KeyEvent> events_;
};

KeyEvent Packet(char16_t unit, bool up) {
    return KeyEvent{VK_PACKET, unit, up};
}
KeyEvent Virtual(DWORD vk, bool up) {
    return KeyEvent{vk, 0, up};
}

bool SetClipboardText(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* data = static_cast<wchar_t*>(GlobalLock(block));
    std::copy(text.begin(), text.end(), data);
    data[text.size()] = 0;
    GlobalUnlock(block);
    const bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return ok;
}

bool SetClipboardImage() {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = 1;
    header->biHeight = 1;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    GlobalUnlock(block);
    const bool ok = SetClipboardData(CF_DIB, block) != nullptr;
    CloseClipboard();
    return ok;
}

std::optional<std::wstring> ClipboardText() {
    if (!OpenClipboard(nullptr)) {
        return std::nullopt;
    }
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = std::wstring(static_cast<const wchar_t*>(GlobalLock(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

bool ClipboardHasImage() {
    return IsClipboardFormatAvailable(CF_DIB) != FALSE;
}

WideString W(const char16_t* text) {
    return WideString(text);
}

TEST(Win32Insertion, TypingALineFeedSendsShiftReturnThenTheUnit) {
    KeyRecorder keys;
    ASSERT_TRUE(keys.installed());
    ASSERT_TRUE(quillpost::TypeText(W(u"a\nb")));
    const std::vector<KeyEvent> expected = {Packet(u'a', false),      Packet(u'a', true),
                                            Virtual(VK_SHIFT, false), Virtual(VK_RETURN, false),
                                            Virtual(VK_RETURN, true), Virtual(VK_SHIFT, true),
                                            Packet(u'\n', false),     Packet(u'\n', true),
                                            Packet(u'b', false),      Packet(u'b', true)};
    auto events = keys.Take(expected.size());
    // Wine reports the left or the generic Shift key.
    for (auto& e : events) {
        if (e.vk == VK_LSHIFT) {
            e.vk = VK_SHIFT;
        }
    }
    EXPECT_EQ(events, expected);
}

TEST(Win32Insertion, EmojiIsTypedAsItsTwoSurrogateUnits) {
    KeyRecorder keys;
    ASSERT_TRUE(quillpost::TypeText(W(u"\U0001F600")));
    EXPECT_EQ(keys.Take(4), (std::vector<KeyEvent>{Packet(0xD83D, false), Packet(0xD83D, true),
                                                   Packet(0xDE00, false), Packet(0xDE00, true)}));
}

TEST(Win32Insertion, EmptyTextInjectsNothingAndLeavesTheClipboard) {
    ASSERT_TRUE(SetClipboardText(L"Hallo"));
    EXPECT_TRUE(quillpost::TypeText(WideString()));
    EXPECT_TRUE(quillpost::PasteViaClipboard(WideString()));
    EXPECT_EQ(ClipboardText(), std::optional<std::wstring>(L"Hallo"));
}

TEST(Win32Insertion, PastingPutsThePreviousTextBack) {
    KeyRecorder keys;
    ASSERT_TRUE(SetClipboardText(L"Hallo"));
    ASSERT_TRUE(quillpost::PasteViaClipboard(W(u"Welt")));
    auto events = keys.Take(4);
    for (auto& e : events) {
        if (e.vk == VK_LCONTROL) {
            e.vk = VK_CONTROL;
        }
    }
    EXPECT_EQ(events, (std::vector<KeyEvent>{Virtual(VK_CONTROL, false), Virtual('V', false),
                                             Virtual('V', true), Virtual(VK_CONTROL, true)}));
    EXPECT_EQ(ClipboardText(), std::optional<std::wstring>(L"Hallo"));
}

TEST(Win32Insertion, WithAnImageOnTheClipboardThePastedTextStays) {
    ASSERT_TRUE(SetClipboardImage());
    ASSERT_TRUE(ClipboardHasImage());
    ASSERT_TRUE(quillpost::PasteViaClipboard(W(u"Welt")));
    EXPECT_EQ(ClipboardText(), std::optional<std::wstring>(L"Welt"));
    EXPECT_FALSE(ClipboardHasImage());
}

TEST(Win32Insertion, Utf8ToWideReplacesInvalidBytesAndEndsAtZero) {
    EXPECT_EQ(quillpost::Utf8ToWide(""), WideString());
    EXPECT_EQ(quillpost::Utf8ToWide("a\xff"
                                    "b"),
              W(u"a\uFFFDb"));
    EXPECT_EQ(quillpost::Utf8ToWide(std::string("ab\0cd", 5)), W(u"ab"));
    EXPECT_EQ(quillpost::Utf8ToWide("Grüße €😀"), W(u"Grüße €\U0001F600"));
}

// A minimal host for the DLLs: handlers by channel; a call waits for its answer, which may come
// from a plug-in's own thread.
struct MiniHost {
    PcRegistrar registrar{};
    std::map<std::string, std::pair<PcMessageCallback, void*>> handlers;
    PcDestructionHandler destruction = nullptr;
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::vector<uint8_t>> answer;

    MiniHost() {
        registrar.struct_size = sizeof(PcRegistrar);
        registrar.host_data = this;
        registrar.send = [](PcRegistrar*, const char*, const uint8_t*, size_t, PcReplyCallback,
                            void*) {};
        registrar.send_response = [](PcRegistrar* r, PcResponseHandle*, const uint8_t* d,
                                     size_t s) {
            auto* host = static_cast<MiniHost*>(r->host_data);
            std::lock_guard lock(host->mutex);
            host->answer.emplace(d, d + s);
            host->answered.notify_all();
        };
        registrar.set_message_handler = [](PcRegistrar* r, const char* channel,
                                           PcMessageCallback cb, void* user) {
            auto* host = static_cast<MiniHost*>(r->host_data);
            if (cb) {
                host->handlers[channel] = {cb, user};
            } else {
                host->handlers.erase(channel);
            }
        };
        registrar.set_destruction_handler = [](PcRegistrar* r, PcDestructionHandler h) {
            static_cast<MiniHost*>(r->host_data)->destruction = h;
        };
    }
    ~MiniHost() {
        if (destruction) {
            destruction(&registrar);
        }
    }
    bool Load(const wchar_t* library, const char* function) {
        HMODULE module = LoadLibraryW(library);
        auto reg = module ? reinterpret_cast<PcRegisterWithRegistrarFunction>(
                                reinterpret_cast<void*>(GetProcAddress(module, function)))
                          : nullptr;
        if (!reg) {
            return false;
        }
        reg(&registrar);
        return true;
    }
    MethodResponse Call(const std::string& channel, const std::string& method,
                        const EncodableValue& args = EncodableValue()) {
        const auto bytes = EncodeMethodCall(MethodCall(method, args));
        {
            std::lock_guard lock(mutex);
            answer.reset();
        }
        auto& [cb, user] = handlers.at(channel);
        cb(channel.c_str(), bytes.data(), bytes.size(), nullptr, user);
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(10),
                               [this] { return answer.has_value(); })) {
            throw std::runtime_error("no answer within 10 s");
        }
        return DecodeEnvelope(answer->data(), answer->size()).value();
    }
};

EncodableValue TextArgs(const std::string& text) {
    return EncodableValue(EncodableMap{{EncodableValue("text"), EncodableValue(text)}});
}

TEST(Win32Plugins, NativeToolsAnswersVersionAndAutoPaste) {
    MiniHost host;
    ASSERT_TRUE(host.Load(L"parlo_native_tools_plugin.dll",
                          "ParloNativeToolsPluginCApiRegisterWithRegistrar"));
    EXPECT_EQ(host.Call("parlo_native_tools", "getPlatformVersion").result,
              EncodableValue("Windows 10+"));
    const auto error = host.Call("parlo_native_tools/autopaste", "autoPasteText");
    EXPECT_EQ(error.code, "BAD_ARGS");
    EXPECT_EQ(error.message, std::optional<std::string>("Missing arguments"));
    EXPECT_EQ(error.details, EncodableValue(false));

    KeyRecorder keys;
    auto args = TextArgs("x");
    EXPECT_EQ(host.Call("parlo_native_tools/autopaste", "autoPasteText", args).result,
              EncodableValue(true));
    EXPECT_EQ(keys.Take(2), (std::vector<KeyEvent>{Packet(u'x', false), Packet(u'x', true)}));
}

TEST(Win32Plugins, QuillpostTypesAndPastes) {
    MiniHost host;
    ASSERT_TRUE(host.Load(L"quillpost_plugin.dll", "QuillpostPluginCApiRegisterWithRegistrar"));
    KeyRecorder keys;
    EXPECT_EQ(host.Call("quillpost", "pasteIntoCursor", TextArgs("ü")).result,
              EncodableValue(true));
    EXPECT_EQ(keys.Take(2), (std::vector<KeyEvent>{Packet(u'ü', false), Packet(u'ü', true)}));

    ASSERT_TRUE(SetClipboardText(L"Hallo"));
    EXPECT_EQ(host.Call("quillpost", "pasteIntoCursorViaClipboard", TextArgs("Welt")).result,
              EncodableValue(true));
    EXPECT_EQ(ClipboardText(), std::optional<std::wstring>(L"Hallo"));
    const auto missing = host.Call("quillpost", "pasteIntoCursor", EncodableValue(EncodableMap{}));
    EXPECT_EQ(missing.message, std::optional<std::string>("Missing text"));
    EXPECT_EQ(host.Call("quillpost", "other").kind, MethodResponse::Kind::notImplemented);
}

}  // namespace
