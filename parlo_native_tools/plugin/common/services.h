#pragma once

// The operating-system services behind the keyboard and HID channels. Each platform folder
// (linux/, win32/) supplies them; the channel protocol above them is portable.

#include "parlo_native_tools/plugin/common/hid_service.h"
#include "parlo_native_tools/plugin/common/keyboard_listener.h"

#include <memory>
#include <string>

namespace parlo_native_tools {

// A platform that lacks a service leaves it null; its channels are then not registered.
struct PlatformServices {
    std::unique_ptr<os::KeyboardHook> keyboard;
    std::unique_ptr<os::HidService> hid;
};

// This platform's keyboard listener and HID service.
PlatformServices CreatePlatformServices();

// The answer of "getPlatformVersion": "Windows " and "10+", "8", "7" or nothing on Windows;
// "Linux " and the kernel release elsewhere.
std::string PlatformVersionText();

}  // namespace parlo_native_tools
