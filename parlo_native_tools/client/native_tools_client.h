#pragma once

#include "parlo_native_tools/client/hotkey_listener.h"
#include "parlo_native_tools/client/usb_hid_devices.h"
#include "platform_channels/host/app_channels.h"
#include "tamber_utils/reactive/stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

#include <memory>

namespace parlo_native_tools {

// The native tools plug-in library, for PluginHost::loadPlugins.
inline constexpr platform_channels::PluginLibrary kNativeToolsPlugin{
    "parlo_native_tools_plugin", "ParloNativeToolsPluginCApiRegisterWithRegistrar"};

// The application's interface to the native tools plug-in. The process-wide instance is the
// channel implementation, without a plug-in host until the application installs one over its
// host (or a test installs a double).
class ParloNativeToolsPlatform {
public:
    virtual ~ParloNativeToolsPlatform() = default;

    static ParloNativeToolsPlatform& instance();
    // Replaces the process-wide instance; refuses null.
    static void setInstance(std::shared_ptr<ParloNativeToolsPlatform> platform);

    virtual tamber::Stream<KeyCodeEvent> listenHotkeys(QList<int> keyCodes) = 0;
    virtual QCoro::Task<> clearHotkeyListeners() = 0;
    virtual QCoro::Task<QList<UsbHidDeviceInfo>> listUsbHidDevices() = 0;
    virtual tamber::Stream<QList<UsbHidDeviceInfo>> watchUsbHidDevices() = 0;
    virtual tamber::Stream<UsbHidKeyEvent> listenUsbHid(int vendorId, int productId) = 0;
    virtual tamber::Stream<UsbHidReportEvent> listenUsbHidReports(int vendorId, int productId) = 0;
    virtual QCoro::Task<bool> sendUsbHidData(int vendorId, int productId, int interfaceNumber,
                                             QByteArray data) = 0;
};

// The default instance: the plug-in's six channels. An event that does not decode becomes an
// error on its stream, and the stream goes on.
class ChannelParloNativeToolsPlatform : public ParloNativeToolsPlatform {
public:
    // Without a host every call fails with MissingPluginException.
    explicit ChannelParloNativeToolsPlatform(platform_channels::PluginHost* host);

    tamber::Stream<KeyCodeEvent> listenHotkeys(QList<int> keyCodes) override;
    QCoro::Task<> clearHotkeyListeners() override;
    QCoro::Task<QList<UsbHidDeviceInfo>> listUsbHidDevices() override;
    tamber::Stream<QList<UsbHidDeviceInfo>> watchUsbHidDevices() override;
    tamber::Stream<UsbHidKeyEvent> listenUsbHid(int vendorId, int productId) override;
    tamber::Stream<UsbHidReportEvent> listenUsbHidReports(int vendorId, int productId) override;
    QCoro::Task<bool> sendUsbHidData(int vendorId, int productId, int interfaceNumber,
                                     QByteArray data) override;

private:
    platform_channels::AppEventChannel keyboardEvents_;
    platform_channels::AppMethodChannel keyboardMethods_;
    platform_channels::AppEventChannel hidEvents_;
    platform_channels::AppEventChannel hidReports_;
    platform_channels::AppEventChannel hidConnection_;
    platform_channels::AppMethodChannel hidMethods_;
};

class HotkeyService final : public HotkeyListener {
public:
    tamber::Stream<KeyCodeEvent> listen(const QList<int>& keyCodes) override;
    QCoro::Task<> clearAll() override;
};

class UsbHidService final : public UsbHidDevices {
public:
    // The Philips SpeechMike III, which every LED command addresses.
    static constexpr int kVendorId = 2321;
    static constexpr int kProductId = 3100;
    static constexpr int kInterfaceNumber = 4;

    QCoro::Task<QList<UsbHidDeviceInfo>> listDevices() override;
    tamber::Stream<QList<UsbHidDeviceInfo>> watchDevices() override;
    tamber::Stream<UsbHidKeyEvent> listen(int vendorId, int productId) override;
    tamber::Stream<UsbHidReportEvent> listenReports(int vendorId, int productId) override;
    QCoro::Task<bool> sendData(QByteArray data) override;
};

// The façade the application uses.
class ParloNativeTools {
public:
    static HotkeyService& hotkeys();
    static UsbHidService& usbHid();
};

}  // namespace parlo_native_tools
