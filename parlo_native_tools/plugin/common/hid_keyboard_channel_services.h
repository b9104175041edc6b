#pragma once

#include "parlo_native_tools/plugin/common/hid_service.h"
#include "parlo_native_tools/plugin/common/keyboard_listener.h"
#include "parlo_native_tools/plugin/common/services.h"

#include <memory>
#include <vector>

namespace parlo_native_tools {

// The keyboard listener and the HID service of this platform behind the channel services: the
// listeners' callbacks become events on the plug-in's sinks.
std::unique_ptr<KeyboardHook> WrapKeyboardHook(std::unique_ptr<os::KeyboardHook> hook);
std::unique_ptr<HidService> WrapHidService(std::unique_ptr<os::HidService> service);

// This platform's keyboard listener and HID service. On Linux the sysfs and device folders may
// be moved with PARLO_HID_SYSFS_ROOT and PARLO_HID_DEV_ROOT (used by the plug-in tests).
PlatformServices CreateKeyboardAndHidServices();

// The event values sent to the application.
platform_channels::EncodableValue KeyEventValue(int32_t key_code, os::KeyStatus status);
platform_channels::EncodableValue ElementEventValue(const os::HidElementEvent& event);
platform_channels::EncodableValue ReportEventValue(const uint8_t* data, size_t size);
platform_channels::EncodableValue DeviceListValue(const std::vector<os::HidDeviceEntry>& devices);

}  // namespace parlo_native_tools
