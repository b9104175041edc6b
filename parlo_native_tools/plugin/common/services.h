#pragma once

// The operating-system services behind the keyboard and HID channels. Each platform supplies
// its implementations (win32/, linux/); the channel protocol above them is portable.

#include "platform_channels/event_channel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parlo_native_tools {

// The low-level keyboard hook: reports down and up of registered virtual-key codes to their
// sinks. Never swallows keys.
class KeyboardHook {
public:
    virtual ~KeyboardHook() = default;
    // Registers a key code with the sink its events go to; installs the hook when needed.
    virtual void Register(int32_t keyCode, platform_channels::EventSink* sink) = 0;
    virtual void ClearRegistrations() = 0;
    virtual void Remove() = 0;
};

// Reads one device's input (elements or raw reports) and sends it to a sink until stopped.
class HidListener {
public:
    virtual ~HidListener() = default;
    virtual void Stop() = 0;
};
using HidInputListener = HidListener;
using HidReportListener = HidListener;

// Sends the device list to a sink now and after every arrival or removal, until stopped.
class HidDeviceWatcher {
public:
    virtual ~HidDeviceWatcher() = default;
    virtual void Start(platform_channels::EventSink* sink) = 0;
    virtual void Stop() = 0;
};

struct HidDeviceId {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

class HidService {
public:
    virtual ~HidService() = default;
    virtual std::vector<HidDeviceId> ListDevices() = 0;
    virtual bool IsDeviceConnected(uint16_t vendorId, uint16_t productId) = 0;
    virtual bool SendData(uint16_t vendorId, uint16_t productId,
                          const std::vector<uint8_t>& report) = 0;
    virtual std::unique_ptr<HidInputListener> StartInputListener(
        uint16_t vendorId, uint16_t productId, platform_channels::EventSink* sink) = 0;
    virtual std::unique_ptr<HidReportListener> StartReportListener(
        uint16_t vendorId, uint16_t productId, platform_channels::EventSink* sink) = 0;
    virtual std::unique_ptr<HidDeviceWatcher> CreateWatcher() = 0;
};

// A platform that lacks a service leaves it null; its channels are then not registered.
struct PlatformServices {
    std::unique_ptr<KeyboardHook> keyboard;
    std::unique_ptr<HidService> hid;
};

PlatformServices CreatePlatformServices();

// The answer of "getPlatformVersion": "Windows " and "10+", "8", "7" or nothing on Windows;
// "Linux " and the kernel release elsewhere.
std::string PlatformVersionText();

}  // namespace parlo_native_tools
