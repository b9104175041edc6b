#include "parlo_native_tools/plugin/win32/hid_service_win32.h"

#include "parlo_native_tools/plugin/common/hid_guarded_callback.h"
#include "quillpost/plugin/win32/unique_handle.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
// mingw-w64's HID headers lack C linkage for C++.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <atomic>
#include <chrono>
#include <cwctype>
#include <functional>
#include <string>

namespace parlo_native_tools::os {

namespace {

using quillpost::UniqueHandle;
using quillpost::UniqueWindow;
using quillpost::Win32HandleTraits;

struct DeviceInfoListTraits : Win32HandleTraits<HDEVINFO> {
    static void Close(HDEVINFO set) { SetupDiDestroyDeviceInfoList(set); }
};
struct DeviceNotificationTraits : Win32HandleTraits<HDEVNOTIFY> {
    static void Close(HDEVNOTIFY notification) { UnregisterDeviceNotification(notification); }
};
using UniqueDeviceInfoList = quillpost::UniqueResource<DeviceInfoListTraits>;
using UniqueDeviceNotification = quillpost::UniqueResource<DeviceNotificationTraits>;

constexpr wchar_t kListenerClass[] = L"ParloHidListenerWindow";
constexpr wchar_t kReportListenerClass[] = L"ParloHidReportListenerWindow";
constexpr wchar_t kWatcherClass[] = L"ParloHidWatcherWindow";

enum class WalkStep { next, stop };

// Visits every HID interface that opens with the given rights and whose attributes can be read.
// The visitor may keep the device handle by moving it out.
void WalkHidInterfaces(
    DWORD access, DWORD flags,
    const std::function<WalkStep(UniqueHandle&, const HIDD_ATTRIBUTES&)>& visit) {
    GUID guid;
    HidD_GetHidGuid(&guid);
    const UniqueDeviceInfoList set(
        SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set) {
        return;
    }
    SP_DEVICE_INTERFACE_DATA interface_data;
    interface_data.cbSize = sizeof(interface_data);
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(set.get(), nullptr, &guid, index, &interface_data); ++index) {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW(set.get(), &interface_data, nullptr, 0, &required,
                                         nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            continue;
        }
        std::string buffer(required, '\0');
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set.get(), &interface_data, detail, required, nullptr,
                                              nullptr)) {
            continue;
        }
        UniqueHandle device(CreateFileW(detail->DevicePath, access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        flags, nullptr));
        if (!device) {
            continue;
        }
        HIDD_ATTRIBUTES attributes;
        attributes.Size = sizeof(attributes);
        if (HidD_GetAttributes(device.get(), &attributes) &&
            visit(device, attributes) == WalkStep::stop) {
            break;
        }
    }
}

bool Matches(const HIDD_ATTRIBUTES& attributes, uint16_t vendor_id, uint16_t product_id) {
    return attributes.VendorID == vendor_id && attributes.ProductID == product_id;
}

int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- message-only windows ----

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void OnMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

template <UINT kHandled>
LRESULT CALLBACK TargetWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == kHandled) {
        if (auto* target =
                reinterpret_cast<MessageTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            target->OnMessage(message, wparam, lparam);
        }
    } else if (message == WM_DESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

template <UINT kHandled>
UniqueWindow CreateMessageWindow(const wchar_t* class_name, MessageTarget* target) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = TargetWindowProcedure<kHandled>;
    window_class.hInstance = instance;
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);  // fails harmlessly when an earlier listener registered it
    return UniqueWindow(CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        instance, target));
}

// The raw input record of a WM_INPUT message, or empty when it cannot be read whole.
std::string ReadRawInput(LPARAM lparam) {
    UINT size = 0;
    const auto handle = reinterpret_cast<HRAWINPUT>(lparam);
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 ||
        size == 0) {
        return std::string();
    }
    std::string buffer(size, '\0');
    if (GetRawInputData(handle, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)) != size) {
        return std::string();
    }
    return buffer;
}

// Vendor and product id of the device behind a raw input: from the HID record for HID devices,
// else from the device path, which names them for keyboards and mice too.
std::optional<HidDeviceEntry> RawInputDeviceIds(HANDLE device) {
    if (!device) {
        return std::nullopt;  // injected input has no device
    }
    RID_DEVICE_INFO info;
    info.cbSize = sizeof(info);
    UINT size = sizeof(info);
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICEINFO, &info, &size) == sizeof(info) &&
        info.dwType == RIM_TYPEHID) {
        return HidDeviceEntry{static_cast<uint16_t>(info.hid.dwVendorId),
                              static_cast<uint16_t>(info.hid.dwProductId)};
    }
    UINT characters = 0;
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &characters) != 0 ||
        characters == 0) {
        return std::nullopt;
    }
    std::wstring name(characters, L'\0');
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name.data(), &characters) ==
        static_cast<UINT>(-1)) {
        return std::nullopt;
    }
    return HidIdsFromDevicePath(name.c_str());
}

bool FromDevice(const RAWINPUT& input, uint16_t vendor_id, uint16_t product_id) {
    const auto ids = RawInputDeviceIds(input.header.hDevice);
    return ids && ids->vendor_id == vendor_id && ids->product_id == product_id;
}

// ---- element events ----

class Win32HidInputListener : public HidInputListener, public MessageTarget {
public:
    ~Win32HidInputListener() override { Stop(); }

    void Start(uint16_t vendor_id, uint16_t product_id, HidElementCallback callback) override {
        window_.reset();
        vendor_id_ = vendor_id;
        product_id_ = product_id;
        callback_ = std::move(callback);
        window_ = CreateMessageWindow<WM_INPUT>(kListenerClass, this);
        RAWINPUTDEVICE devices[2] = {{1, 6, RIDEV_INPUTSINK, window_.get()},
                                     {1, 2, RIDEV_INPUTSINK, window_.get()}};
        RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE));
    }

    void Stop() override {
        window_.reset();
        callback_ = nullptr;
    }

    void OnMessage(UINT, WPARAM, LPARAM lparam) override {
        const std::string buffer = ReadRawInput(lparam);
        if (buffer.size() < sizeof(RAWINPUTHEADER)) {
            return;
        }
        const auto& input = *reinterpret_cast<const RAWINPUT*>(buffer.data());
        if (!FromDevice(input, vendor_id_, product_id_)) {
            return;
        }
        const int64_t timestamp = NowMilliseconds();
        HidElementEvent event;
        if (input.header.dwType == RIM_TYPEKEYBOARD) {
            event = ElementFromRawKeyboard(input.data.keyboard);
        } else if (input.header.dwType != RIM_TYPEMOUSE ||
                   !ElementFromRawMouse(input.data.mouse, &event)) {
            return;
        }
        event.timestamp = timestamp;
        if (callback_) {
            callback_(event);
        }
    }

private:
    UniqueWindow window_;
    uint16_t vendor_id_ = 0;
    uint16_t product_id_ = 0;
    HidElementCallback callback_;
};

// ---- reports ----

// What the reader thread uses. The thread holds a reference of its own, so when a stop gives up
// waiting for it, the device handle stays open until the thread has ended (it is closed by the
// last owner), and the callback is reset so the released sink is never used.
struct ReportReader {
    ReportReader(UniqueHandle handle, HidReportCallback fn)
        : device(std::move(handle)), callback(std::move(fn)) {}
    UniqueHandle device;
    std::atomic<bool> stop{false};
    GuardedCallback<const uint8_t*, size_t> callback;
};

void ReadReports(ReportReader& reader) {
    const HANDLE device = reader.device.get();
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(device, &preparsed)) {
        return;
    }
    HIDP_CAPS caps;
    const bool have_caps = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    if (!have_caps) {
        return;
    }
    const DWORD length = caps.InputReportByteLength;
    std::string buffer(length, '\0');
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return;
    }
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const auto deliver = [&](DWORD count) {
        if (count != 0) {
            reader.callback(reinterpret_cast<const uint8_t*>(buffer.data()), count);
        }
    };
    while (!reader.stop.load()) {
        DWORD count = 0;
        ResetEvent(overlapped.hEvent);
        if (ReadFile(device, buffer.data(), length, &count, &overlapped)) {
            deliver(count);
            continue;
        }
        if (GetLastError() != ERROR_IO_PENDING) {
            break;
        }
        const DWORD waited = WaitForSingleObject(overlapped.hEvent, 100);
        if (waited == WAIT_OBJECT_0) {
            if (GetOverlappedResult(device, &overlapped, &count, FALSE)) {
                deliver(count);
            } else if (reader.stop.load()) {
                break;  // cancelled by Stop()
            }
        } else if (waited == WAIT_TIMEOUT) {
            // The buffer and the event are reused only once the cancelled read has finished;
            // a report that completed in the meantime is still delivered.
            CancelIo(device);
            if (GetOverlappedResult(device, &overlapped, &count, TRUE)) {
                deliver(count);
            }
        } else {
            break;
        }
    }
}

DWORD WINAPI ReaderThread(LPVOID parameter) {
    // The thread's own reference, handed over by Start().
    std::unique_ptr<std::shared_ptr<ReportReader>> reader(
        static_cast<std::shared_ptr<ReportReader>*>(parameter));
    ReadReports(**reader);
    return 0;
}

class Win32HidReportListener : public HidReportListener, public MessageTarget {
public:
    ~Win32HidReportListener() override { Stop(); }

    bool Start(uint16_t vendor_id, uint16_t product_id, HidReportCallback callback) override {
        Stop();
        vendor_id_ = vendor_id;
        product_id_ = product_id;
        UniqueHandle device;
        WalkHidInterfaces(GENERIC_READ, FILE_FLAG_OVERLAPPED,
                          [&](UniqueHandle& handle, const HIDD_ATTRIBUTES& attributes) {
                              if (!Matches(attributes, vendor_id, product_id)) {
                                  return WalkStep::next;
                              }
                              device = std::move(handle);
                              return WalkStep::stop;
                          });
        if (device) {
            reader_ = std::make_shared<ReportReader>(std::move(device), std::move(callback));
            auto thread_reference = std::make_unique<std::shared_ptr<ReportReader>>(reader_);
            thread_.reset(
                CreateThread(nullptr, 0, ReaderThread, thread_reference.get(), 0, nullptr));
            if (!thread_) {
                reader_.reset();
                return false;
            }
            thread_reference.release();  // the thread's own now
            return true;
        }
        // Fallback: the device's HID input through raw input.
        fallback_callback_ = std::move(callback);
        window_ = CreateMessageWindow<WM_INPUT>(kReportListenerClass, this);
        RAWINPUTDEVICE devices[3] = {{1, 0, RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, window_.get()},
                                     {0x0C, 0, RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, window_.get()},
                                     {0, 0, RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, window_.get()}};
        RegisterRawInputDevices(devices, 3, sizeof(RAWINPUTDEVICE));
        return static_cast<bool>(window_);
    }

    void Stop() override {
        if (reader_) {
            reader_->stop = true;
            // Ends a pending read at once instead of at the next 100 ms turn.
            CancelIoEx(reader_->device.get(), nullptr);
            if (thread_) {
                WaitForSingleObject(thread_.get(), 1000);
                thread_.reset();
            }
            // No report is sent after this, even by a reader that has not ended yet; such a
            // reader closes the device itself when it ends.
            reader_->callback.Reset();
            reader_.reset();
        }
        window_.reset();
        fallback_callback_ = nullptr;
    }

    void OnMessage(UINT, WPARAM, LPARAM lparam) override {
        const std::string buffer = ReadRawInput(lparam);
        if (buffer.size() < sizeof(RAWINPUTHEADER)) {
            return;
        }
        const auto& input = *reinterpret_cast<const RAWINPUT*>(buffer.data());
        if (input.header.dwType != RIM_TYPEHID || !FromDevice(input, vendor_id_, product_id_)) {
            return;
        }
        const RAWHID& hid = input.data.hid;
        const size_t offset = offsetof(RAWINPUT, data.hid.bRawData);
        if (hid.dwCount == 0 || hid.dwSizeHid == 0 || offset + hid.dwSizeHid > buffer.size()) {
            return;
        }
        if (fallback_callback_) {
            fallback_callback_(hid.bRawData, hid.dwSizeHid);
        }
    }

private:
    uint16_t vendor_id_ = 0;
    uint16_t product_id_ = 0;
    std::shared_ptr<ReportReader> reader_;
    UniqueHandle thread_;
    UniqueWindow window_;
    HidReportCallback fallback_callback_;
};

// ---- arrival and removal ----

class Win32HidDeviceWatcher : public HidDeviceWatcher, public MessageTarget {
public:
    explicit Win32HidDeviceWatcher(Win32HidService* service) : service_(service) {}
    ~Win32HidDeviceWatcher() override { Stop(); }

    void Start(HidDeviceListCallback callback) override {
        Release();
        callback_ = std::move(callback);
        window_ = CreateMessageWindow<WM_DEVICECHANGE>(kWatcherClass, this);
        DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
        filter.dbcc_size = sizeof(filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid(&filter.dbcc_classguid);
        notification_.reset(
            RegisterDeviceNotificationW(window_.get(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
        SendList();
    }

    void Stop() override {
        Release();
        callback_ = nullptr;
    }

    void OnMessage(UINT, WPARAM wparam, LPARAM) override {
        if (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) {
            SendList();
        }
    }

private:
    void SendList() {
        if (callback_) {
            callback_(service_->EnumerateHidDevices());
        }
    }

    void Release() {
        notification_.reset();
        window_.reset();
    }

    Win32HidService* service_;
    UniqueWindow window_;
    UniqueDeviceNotification notification_;
    HidDeviceListCallback callback_;
};

}  // namespace

HidElementEvent ElementFromRawKeyboard(const RAWKEYBOARD& keyboard) {
    HidElementEvent event;
    event.usage = keyboard.MakeCode;
    event.usage_page = 7;
    event.value = (keyboard.Flags & RI_KEY_BREAK) ? 0 : 1;
    return event;
}

bool ElementFromRawMouse(const RAWMOUSE& mouse, HidElementEvent* event) {
    struct Button {
        USHORT flag;
        int usage;
        int value;
    };
    static constexpr Button kButtons[] = {
        {RI_MOUSE_LEFT_BUTTON_DOWN, 1, 1},   {RI_MOUSE_LEFT_BUTTON_UP, 1, 0},
        {RI_MOUSE_RIGHT_BUTTON_DOWN, 2, 1},  {RI_MOUSE_RIGHT_BUTTON_UP, 2, 0},
        {RI_MOUSE_MIDDLE_BUTTON_DOWN, 3, 1}, {RI_MOUSE_MIDDLE_BUTTON_UP, 3, 0},
    };
    HidElementEvent result;
    result.usage_page = 1;
    bool found = false;
    for (const auto& button : kButtons) {
        if (mouse.usButtonFlags & button.flag) {
            result.usage = button.usage;
            result.value = button.value;
            found = true;
            break;
        }
    }
    if (!found) {
        if (mouse.usButtonFlags & RI_MOUSE_WHEEL) {
            result.usage = 0x38;
            result.value = static_cast<SHORT>(mouse.usButtonData) / WHEEL_DELTA;
        } else if (mouse.lLastX != 0) {
            result.usage = 0x30;
            result.value = mouse.lLastX;
        } else if (mouse.lLastY != 0) {
            result.usage = 0x31;
            result.value = mouse.lLastY;
        } else {
            return false;
        }
        result.is_relative = true;
        result.logical_minimum = result.physical_minimum = -32768;
        result.logical_maximum = result.physical_maximum = 32767;
        result.report_size = 16;
    }
    *event = result;
    return true;
}

std::optional<HidDeviceEntry> HidIdsFromDevicePath(const wchar_t* path) {
    std::wstring upper(path);
    for (auto& c : upper) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    const auto vid = upper.find(L"VID_");
    const auto pid = upper.find(L"PID_");
    if (vid == std::wstring::npos || pid == std::wstring::npos) {
        return std::nullopt;
    }
    try {
        const unsigned long vendor = std::stoul(upper.substr(vid + 4, 4), nullptr, 16);
        const unsigned long product = std::stoul(upper.substr(pid + 4, 4), nullptr, 16);
        return HidDeviceEntry{static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<HidDeviceEntry> Win32HidService::EnumerateHidDevices() {
    std::vector<HidDeviceEntry> entries;
    WalkHidInterfaces(0, 0, [&](UniqueHandle&, const HIDD_ATTRIBUTES& attributes) {
        entries.push_back({attributes.VendorID, attributes.ProductID});
        return WalkStep::next;
    });
    return entries;
}

bool Win32HidService::HidDeviceIsPresent(uint16_t vendor_id, uint16_t product_id) {
    bool found = false;
    WalkHidInterfaces(0, 0, [&](UniqueHandle&, const HIDD_ATTRIBUTES& attributes) {
        found = Matches(attributes, vendor_id, product_id);
        return found ? WalkStep::stop : WalkStep::next;
    });
    return found;
}

bool Win32HidService::SendHidOutputReport(uint16_t vendor_id, uint16_t product_id,
                                          const std::vector<uint8_t>& report) {
    bool sent = false;
    WalkHidInterfaces(
        GENERIC_WRITE, 0, [&](UniqueHandle& handle, const HIDD_ATTRIBUTES& attributes) {
            if (!Matches(attributes, vendor_id, product_id)) {
                return WalkStep::next;
            }
            std::vector<uint8_t> bytes = report;  // the call takes a mutable buffer
            sent =
                HidD_SetOutputReport(handle.get(), bytes.data(), static_cast<ULONG>(bytes.size()));
            return WalkStep::stop;
        });
    return sent;
}

std::unique_ptr<HidInputListener> Win32HidService::CreateInputListener() {
    return std::make_unique<Win32HidInputListener>();
}

std::unique_ptr<HidReportListener> Win32HidService::CreateReportListener() {
    return std::make_unique<Win32HidReportListener>();
}

std::unique_ptr<HidDeviceWatcher> Win32HidService::CreateDeviceWatcher() {
    return std::make_unique<Win32HidDeviceWatcher>(this);
}

}  // namespace parlo_native_tools::os
