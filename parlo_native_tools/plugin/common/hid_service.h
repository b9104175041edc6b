#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace parlo_native_tools::os {

// Vendor and product id of one HID interface.
struct HidDeviceEntry {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    friend bool operator==(const HidDeviceEntry& a, const HidDeviceEntry& b) {
        return a.vendor_id == b.vendor_id && a.product_id == b.product_id;
    }
};

// One keyboard or mouse input of a device, as an element value.
struct HidElementEvent {
    int64_t timestamp = 0;  // ms since 1970-01-01 UTC when the input was handled
    int32_t usage = 0;
    int32_t usage_page = 0;
    int32_t value = 0;
    int32_t logical_minimum = 0;
    int32_t logical_maximum = 1;
    int32_t physical_minimum = 0;
    int32_t physical_maximum = 1;
    int32_t report_size = 1;
    int32_t report_count = 1;
    bool is_relative = false;
    bool is_wrapping = false;
    bool is_linear = true;
};

using HidDeviceListCallback = std::function<void(const std::vector<HidDeviceEntry>& devices)>;
using HidElementCallback = std::function<void(const HidElementEvent& event)>;
// One input report, report id first. May run on a reader thread.
using HidReportCallback = std::function<void(const uint8_t* data, size_t size)>;

// Ids arrive as 32-bit integers and are cut to their low 16 bits before any use.
inline uint16_t HidId(int64_t value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}

// Element events of one device: its keyboard and mouse input.
class HidInputListener {
public:
    virtual ~HidInputListener() = default;
    virtual void Start(uint16_t vendor_id, uint16_t product_id, HidElementCallback callback) = 0;
    // Once it returns, the callback is not called any more.
    virtual void Stop() = 0;
};

// Raw input reports of one device, read on a reader thread of the listener's own.
class HidReportListener {
public:
    virtual ~HidReportListener() = default;
    // True when a reader (or the fallback) was started.
    virtual bool Start(uint16_t vendor_id, uint16_t product_id, HidReportCallback callback) = 0;
    // Once it returns, the callback is not called any more.
    virtual void Stop() = 0;
};

// The list of HID interfaces, sent once at start and after every arrival or removal.
class HidDeviceWatcher {
public:
    virtual ~HidDeviceWatcher() = default;
    virtual void Start(HidDeviceListCallback callback) = 0;
    // Once it returns, the callback is not called any more.
    virtual void Stop() = 0;
};

// The device walks and the factories of the listeners of one platform.
class HidService {
public:
    virtual ~HidService() = default;
    // One entry per HID interface that opens, in enumeration order.
    virtual std::vector<HidDeviceEntry> EnumerateHidDevices() = 0;
    virtual bool HidDeviceIsPresent(uint16_t vendor_id, uint16_t product_id) = 0;
    // Sends one output report (report id first) to the first interface of the device that
    // opens for writing; no other interface is tried.
    virtual bool SendHidOutputReport(uint16_t vendor_id, uint16_t product_id,
                                     const std::vector<uint8_t>& report) = 0;
    virtual std::unique_ptr<HidInputListener> CreateInputListener() = 0;
    virtual std::unique_ptr<HidReportListener> CreateReportListener() = 0;
    virtual std::unique_ptr<HidDeviceWatcher> CreateDeviceWatcher() = 0;
};

}  // namespace parlo_native_tools::os
