#pragma once

#include "parlo_native_tools/plugin/common/hid_service.h"

#include <windows.h>

#include <optional>

namespace parlo_native_tools::os {

// HID on Windows: SetupAPI walks over the HID interface class, raw input for element events
// (and as the report listener's fallback), overlapped reads on a reader thread for reports, and
// device notifications for arrival and removal.
class Win32HidService : public HidService {
public:
    std::vector<HidDeviceEntry> EnumerateHidDevices() override;
    bool HidDeviceIsPresent(uint16_t vendor_id, uint16_t product_id) override;
    bool SendHidOutputReport(uint16_t vendor_id, uint16_t product_id,
                             const std::vector<uint8_t>& report) override;
    std::unique_ptr<HidInputListener> CreateInputListener() override;
    std::unique_ptr<HidReportListener> CreateReportListener() override;
    std::unique_ptr<HidDeviceWatcher> CreateDeviceWatcher() override;
};

// The element event of one raw keyboard record.
HidElementEvent ElementFromRawKeyboard(const RAWKEYBOARD& keyboard);
// The element event of one raw mouse record; false when it gives none.
bool ElementFromRawMouse(const RAWMOUSE& mouse, HidElementEvent* event);
// Vendor and product id of a device path ("...VID_0911&PID_0C1C..."), case-insensitive.
std::optional<HidDeviceEntry> HidIdsFromDevicePath(const wchar_t* path);

}  // namespace parlo_native_tools::os
