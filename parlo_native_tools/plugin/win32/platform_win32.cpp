#include "parlo_native_tools/plugin/common/services.h"

#include "parlo_native_tools/plugin/win32/hid_service_win32.h"
#include "parlo_native_tools/plugin/win32/keyboard_hook_win32.h"

#include <windows.h>

namespace parlo_native_tools {

namespace {

bool IsAtLeast(DWORD major, DWORD minor, WORD service_pack) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = service_pack;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              mask) != FALSE;
}

}  // namespace

PlatformServices CreatePlatformServices() {
    PlatformServices services;
    services.keyboard = std::make_unique<os::Win32KeyboardHook>();
    services.hid = std::make_unique<os::Win32HidService>();
    return services;
}

std::string PlatformVersionText() {
    std::string text = "Windows ";
    if (IsAtLeast(10, 0, 0)) {
        text += "10+";
    } else if (IsAtLeast(6, 2, 0)) {
        text += "8";
    } else if (IsAtLeast(6, 1, 0)) {
        text += "7";
    }
    return text;
}

}  // namespace parlo_native_tools
