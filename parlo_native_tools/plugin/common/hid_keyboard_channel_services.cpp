/*
 * Adapts the platform's keyboard hook and HID service to the channel interfaces the plug-in calls,
 * and turns their callbacks into encodable maps sent on event sinks. Each wrapper owns the os
 * object it was built from and passes stop and clear calls to it unchanged. The free functions
 * build the event values: key transitions, HID element values, raw reports and device lists.
 * CreateKeyboardAndHidServices picks the Windows or the Linux implementations at compile time and,
 * on Linux, lets two environment variables move the sysfs and device roots.
 */
#include "parlo_native_tools/plugin/common/hid_keyboard_channel_services.h"

#ifdef _WIN32
#include "parlo_native_tools/plugin/win32/hid_service_win32.h"
#include "parlo_native_tools/plugin/win32/keyboard_hook_win32.h"
#else
#include "parlo_native_tools/plugin/linux/hid_service_linux.h"
#include "parlo_native_tools/plugin/linux/keyboard_hook_x11.h"

#include <cstdlib>
#endif

namespace parlo_native_tools {

using platform_channels::EncodableList;
using platform_channels::EncodableMap;
using platform_channels::EncodableValue;
using platform_channels::EventSink;

namespace {

// Routes the hook's key transitions to one sink per registration; each lambda keeps only the raw
// sink pointer, so the sink must live until Clear has returned.
class KeyboardHookService : public KeyboardHook {
public:
    explicit KeyboardHookService(std::unique_ptr<os::KeyboardHook> hook) : hook_(std::move(hook)) {}

    void Register(int32_t keyCode, EventSink* sink) override {
        // A null sink still registers the key, so the hook keeps listening but its transitions are
        // dropped. Registering the same code again overwrites the earlier sink, as the hook keeps
        // one registration per key.
        hook_->Register(keyCode, [sink](int32_t code, os::KeyStatus status) {
            if (sink) {
                sink->Success(KeyEventValue(code, status));
            }
        });
    }
    // Both end with no callback running, so the plug-in may release the sink afterwards.
    void ClearRegistrations() override { hook_->Clear(); }
    void Remove() override { hook_->Clear(); }

private:
    std::unique_ptr<os::KeyboardHook> hook_;
};

// Owns a listener that was already started before it was wrapped; Stop is the only thing the
// caller can do with it.
class InputListenerService : public HidInputListener {
public:
    explicit InputListenerService(std::unique_ptr<os::HidInputListener> listener)
        : listener_(std::move(listener)) {}
    void Stop() override { listener_->Stop(); }

private:
    std::unique_ptr<os::HidInputListener> listener_;
};

class ReportListenerService : public HidReportListener {
public:
    explicit ReportListenerService(std::unique_ptr<os::HidReportListener> listener)
        : listener_(std::move(listener)) {}
    void Stop() override { listener_->Stop(); }

private:
    std::unique_ptr<os::HidReportListener> listener_;
};

class WatcherService : public HidDeviceWatcher {
public:
    explicit WatcherService(std::unique_ptr<os::HidDeviceWatcher> watcher)
        : watcher_(std::move(watcher)) {}
    void Start(EventSink* sink) override {
        watcher_->Start([sink](const std::vector<os::HidDeviceEntry>& devices) {
            if (sink) {
                sink->Success(DeviceListValue(devices));
            }
        });
    }
    void Stop() override { watcher_->Stop(); }

private:
    std::unique_ptr<os::HidDeviceWatcher> watcher_;
};

// Passes each call to the os service unchanged, except ListDevices, which keeps only the two ids
// of each entry.
class HidChannelService : public HidService {
public:
    explicit HidChannelService(std::unique_ptr<os::HidService> service)
        : service_(std::move(service)) {}

    std::vector<HidDeviceId> ListDevices() override {
        std::vector<HidDeviceId> devices;
        // The service gives one entry per HID interface that opens, so a device with several
        // interfaces yields repeated id pairs here.
        for (const auto& entry : service_->EnumerateHidDevices()) {
            devices.push_back({entry.vendor_id, entry.product_id});
        }
        return devices;
    }
    bool IsDeviceConnected(uint16_t vendorId, uint16_t productId) override {
        return service_->HidDeviceIsPresent(vendorId, productId);
    }
    bool SendData(uint16_t vendorId, uint16_t productId,
                  const std::vector<uint8_t>& report) override {
        return service_->SendHidOutputReport(vendorId, productId, report);
    }
    std::unique_ptr<HidInputListener> StartInputListener(uint16_t vendorId, uint16_t productId,
                                                         EventSink* sink) override {
        // The listener is started before it is wrapped, so events may reach the sink before this
        // method returns.
        auto listener = service_->CreateInputListener();
        listener->Start(vendorId, productId, [sink](const os::HidElementEvent& event) {
            if (sink) {
                sink->Success(ElementEventValue(event));
            }
        });
        return std::make_unique<InputListenerService>(std::move(listener));
    }
    std::unique_ptr<HidReportListener> StartReportListener(uint16_t vendorId, uint16_t productId,
                                                           EventSink* sink) override {
        auto listener = service_->CreateReportListener();
        // Runs on the reader thread; the sink's messenger may be used from any thread.
        listener->Start(vendorId, productId, [sink](const uint8_t* data, size_t size) {
            if (sink) {
                sink->Success(ReportEventValue(data, size));
            }
        });
        return std::make_unique<ReportListenerService>(std::move(listener));
    }
    std::unique_ptr<HidDeviceWatcher> CreateWatcher() override {
        // The watcher comes back unstarted; no device list is sent until Start is called with a
        // sink.
        return std::make_unique<WatcherService>(service_->CreateDeviceWatcher());
    }

private:
    std::unique_ptr<os::HidService> service_;
};

}  // namespace

// Builds {keyCode, status} with status as the text "down" or "up"; e.g. code 65 pressed gives
// {"keyCode": 65, "status": "down"}.
EncodableValue KeyEventValue(int32_t key_code, os::KeyStatus status) {
    return EncodableMap{{EncodableValue("keyCode"), EncodableValue(key_code)},
                        {EncodableValue("status"), EncodableValue(os::KeyStatusText(status))}};
}

EncodableValue ElementEventValue(const os::HidElementEvent& event) {
    // elementType is the text "input" for every event; the other fields are copied as they are,
    // the timestamp as a 64-bit value so milliseconds since 1970 fit.
    return EncodableMap{
        {EncodableValue("timestamp"), EncodableValue(int64_t{event.timestamp})},
        {EncodableValue("usage"), EncodableValue(event.usage)},
        {EncodableValue("usagePage"), EncodableValue(event.usage_page)},
        {EncodableValue("value"), EncodableValue(event.value)},
        {EncodableValue("elementType"), EncodableValue("input")},
        {EncodableValue("logicalMinimum"), EncodableValue(event.logical_minimum)},
        {EncodableValue("logicalMaximum"), EncodableValue(event.logical_maximum)},
        {EncodableValue("physicalMinimum"), EncodableValue(event.physical_minimum)},
        {EncodableValue("physicalMaximum"), EncodableValue(event.physical_maximum)},
        {EncodableValue("reportSize"), EncodableValue(event.report_size)},
        {EncodableValue("reportCount"), EncodableValue(event.report_count)},
        {EncodableValue("isRelative"), EncodableValue(event.is_relative)},
        {EncodableValue("isWrapping"), EncodableValue(event.is_wrapping)},
        {EncodableValue("isLinear"), EncodableValue(event.is_linear)},
    };
}

EncodableValue ReportEventValue(const uint8_t* data, size_t size) {
    EncodableList bytes;
    // Each byte is widened to int32, so the application sees values 0 to 255; e.g. bytes 0x01 0xFF
    // give {"data": [1, 255]}, and a size of zero gives an empty list.
    bytes.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        bytes.emplace_back(int32_t{data[i]});
    }
    return EncodableMap{{EncodableValue("data"), EncodableValue(std::move(bytes))}};
}

EncodableValue DeviceListValue(const std::vector<os::HidDeviceEntry>& devices) {
    EncodableList list;
    for (const auto& device : devices) {
        // The uint16 ids are widened to int32 before encoding, so 0xFFFF goes out as 65535 and
        // never as a negative number.
        list.emplace_back(EncodableMap{
            {EncodableValue("vendorId"), EncodableValue(int32_t{device.vendor_id})},
            {EncodableValue("productId"), EncodableValue(int32_t{device.product_id})}});
    }
    return list;
}

std::unique_ptr<KeyboardHook> WrapKeyboardHook(std::unique_ptr<os::KeyboardHook> hook) {
    return std::make_unique<KeyboardHookService>(std::move(hook));
}

std::unique_ptr<HidService> WrapHidService(std::unique_ptr<os::HidService> service) {
    return std::make_unique<HidChannelService>(std::move(service));
}

PlatformServices CreateKeyboardAndHidServices() {
    PlatformServices services;
#ifdef _WIN32
    // The Windows build takes no path settings: hook and service are built with their defaults.
    services.keyboard = WrapKeyboardHook(std::make_unique<os::Win32KeyboardHook>());
    services.hid = WrapHidService(std::make_unique<os::Win32HidService>());
#else
    os::HidPaths paths;
    // A variable is used only when it is set and non-empty; otherwise the HidPaths default for
    // that root stays.
    if (const char* sysfs = std::getenv("PARLO_HID_SYSFS_ROOT"); sysfs && *sysfs) {
        paths.sysfs_root = sysfs;
    }
    if (const char* dev = std::getenv("PARLO_HID_DEV_ROOT"); dev && *dev) {
        paths.dev_root = dev;
    }
    services.keyboard = WrapKeyboardHook(std::make_unique<os::X11KeyboardHook>());
    services.hid = WrapHidService(std::make_unique<os::LinuxHidService>(paths));
#endif
    return services;
}

}  // namespace parlo_native_tools
