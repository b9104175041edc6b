#pragma once

#include "parlo_native_tools/plugin/common/hid_service.h"

#include <string>

namespace parlo_native_tools::os {

// Where the Linux HID service looks: the sysfs root (class/hidraw, class/input) and the device
// folder (hidrawN, input/eventN). Tests point both at fixture trees.
struct HidPaths {
    std::string sysfs_root = "/sys";
    std::string dev_root = "/dev";
};

// One hidraw interface as sysfs describes it.
struct HidrawInterface {
    std::string name;      // hidrawN
    std::string dev_path;  // <dev_root>/hidrawN
    HidDeviceEntry ids;
};

// HID on Linux: interfaces from sysfs, reports from /dev/hidrawN, arrival and removal through
// inotify on the device folder, element input from the device's evdev nodes.
class LinuxHidService : public HidService {
public:
    explicit LinuxHidService(HidPaths paths = HidPaths());

    std::vector<HidDeviceEntry> EnumerateHidDevices() override;
    bool HidDeviceIsPresent(uint16_t vendor_id, uint16_t product_id) override;
    bool SendHidOutputReport(uint16_t vendor_id, uint16_t product_id,
                             const std::vector<uint8_t>& report) override;
    std::unique_ptr<HidInputListener> CreateInputListener() override;
    std::unique_ptr<HidReportListener> CreateReportListener() override;
    std::unique_ptr<HidDeviceWatcher> CreateDeviceWatcher() override;

    // The present interfaces (sysfs entry with readable ids and an existing device node), in
    // the order of their numbers.
    std::vector<HidrawInterface> ListInterfaces() const;

    const HidPaths& paths() const { return paths_; }

private:
    HidPaths paths_;
};

// Parses the HID_ID line of a hidraw device's uevent text ("HID_ID=0003:00000911:00000C1C").
bool ParseHidUevent(const std::string& uevent, HidDeviceEntry* ids);

}  // namespace parlo_native_tools::os
