#include "parlo_native_tools/client/native_tools_client.h"

#include <QDateTime>
#include <QStringList>
#include <QtDebug>

#include <stdexcept>

namespace parlo_native_tools {

using platform_channels::EncodableList;
using platform_channels::EncodableMap;
using platform_channels::EncodableValue;

namespace {

std::shared_ptr<ParloNativeToolsPlatform>& currentInstance() {
    static std::shared_ptr<ParloNativeToolsPlatform> instance;
    return instance;
}

EncodableValue idsArgument(int vendorId, int productId) {
    return EncodableMap{{EncodableValue("vendorId"), EncodableValue(int32_t{vendorId})},
                        {EncodableValue("productId"), EncodableValue(int32_t{productId})}};
}

}  // namespace

ParloNativeToolsPlatform& ParloNativeToolsPlatform::instance() {
    auto& instance = currentInstance();
    if (!instance) {
        instance = std::make_shared<ChannelParloNativeToolsPlatform>(nullptr);
    }
    return *instance;
}

void ParloNativeToolsPlatform::setInstance(std::shared_ptr<ParloNativeToolsPlatform> platform) {
    if (!platform) {
        throw std::invalid_argument("Not a ParloNativeToolsPlatform");
    }
    currentInstance() = std::move(platform);
}

ChannelParloNativeToolsPlatform::ChannelParloNativeToolsPlatform(
    platform_channels::PluginHost* host)
    : keyboardEvents_("parlo_native_tools/keyboard_listener_event", host),
      keyboardMethods_("parlo_native_tools/keyboard_listener_method", host),
      hidEvents_("parlo_native_tools/usb_hid_event", host),
      hidReports_("parlo_native_tools/usb_hid_report", host),
      hidConnection_("parlo_native_tools/usb_hid_connection", host),
      hidMethods_("parlo_native_tools/usb_hid_method", host) {}

tamber::Stream<KeyCodeEvent> ChannelParloNativeToolsPlatform::listenHotkeys(QList<int> keyCodes) {
    EncodableList codes;
    for (int code : keyCodes) {
        codes.emplace_back(int32_t{code});
    }
    const EncodableValue arguments(
        EncodableMap{{EncodableValue("keyCodes"), EncodableValue(std::move(codes))}});
    return keyboardEvents_.receiveBroadcastStream(arguments).map(&decodeKeyCodeEvent);
}

QCoro::Task<> ChannelParloNativeToolsPlatform::clearHotkeyListeners() {
    co_await keyboardMethods_.invokeMethod(QStringLiteral("clearHotkeyListeners"));
}

QCoro::Task<QList<UsbHidDeviceInfo>> ChannelParloNativeToolsPlatform::listUsbHidDevices() {
    const EncodableValue answer = co_await hidMethods_.invokeMethod(QStringLiteral("listDevices"));
    co_return decodeUsbHidDeviceList(answer);
}

tamber::Stream<QList<UsbHidDeviceInfo>> ChannelParloNativeToolsPlatform::watchUsbHidDevices() {
    return hidConnection_.receiveBroadcastStream().map([](const EncodableValue& value) {
        if (value.IsNull()) {
            throw std::invalid_argument("Expected a list of devices");
        }
        return decodeUsbHidDeviceList(value);
    });
}

tamber::Stream<UsbHidKeyEvent> ChannelParloNativeToolsPlatform::listenUsbHid(int vendorId,
                                                                             int productId) {
    return hidEvents_.receiveBroadcastStream(idsArgument(vendorId, productId))
        .map([](const EncodableValue& value) {
            return decodeUsbHidKeyEvent(value, QDateTime::currentMSecsSinceEpoch());
        });
}

tamber::Stream<UsbHidReportEvent> ChannelParloNativeToolsPlatform::listenUsbHidReports(
    int vendorId, int productId) {
    return hidReports_.receiveBroadcastStream(idsArgument(vendorId, productId))
        .map(&decodeUsbHidReportEvent);
}

QCoro::Task<bool> ChannelParloNativeToolsPlatform::sendUsbHidData(int vendorId, int productId,
                                                                  int interfaceNumber,
                                                                  QByteArray data) {
    EncodableMap arguments = *idsArgument(vendorId, productId).Get<EncodableMap>();
    arguments[EncodableValue("interfaceNumber")] = EncodableValue(int32_t{interfaceNumber});
    arguments[EncodableValue("data")] =
        EncodableValue(std::vector<uint8_t>(data.begin(), data.end()));
    const EncodableValue answer =
        co_await hidMethods_.invokeMethod(QStringLiteral("sendData"), EncodableValue(arguments));
    if (answer.IsNull()) {
        co_return false;
    }
    const auto* sent = answer.Get<bool>();
    if (!sent) {
        throw std::invalid_argument("Expected a boolean answer to sendData");
    }
    co_return *sent;
}

tamber::Stream<KeyCodeEvent> HotkeyService::listen(const QList<int>& keyCodes) {
    QStringList codes;
    for (int code : keyCodes) {
        codes << QString::number(code);
    }
    qDebug().noquote().nospace() << "Listening for hotkeys: [" << codes.join(", ") << "]";
    return ParloNativeToolsPlatform::instance().listenHotkeys(keyCodes);
}

QCoro::Task<> HotkeyService::clearAll() {
    return ParloNativeToolsPlatform::instance().clearHotkeyListeners();
}

QCoro::Task<QList<UsbHidDeviceInfo>> UsbHidService::listDevices() {
    return ParloNativeToolsPlatform::instance().listUsbHidDevices();
}

tamber::Stream<QList<UsbHidDeviceInfo>> UsbHidService::watchDevices() {
    return ParloNativeToolsPlatform::instance().watchUsbHidDevices();
}

tamber::Stream<UsbHidKeyEvent> UsbHidService::listen(int vendorId, int productId) {
    return ParloNativeToolsPlatform::instance().listenUsbHid(vendorId, productId);
}

tamber::Stream<UsbHidReportEvent> UsbHidService::listenReports(int vendorId, int productId) {
    return ParloNativeToolsPlatform::instance().listenUsbHidReports(vendorId, productId);
}

QCoro::Task<bool> UsbHidService::sendData(QByteArray data) {
    return ParloNativeToolsPlatform::instance().sendUsbHidData(kVendorId, kProductId,
                                                               kInterfaceNumber, std::move(data));
}

HotkeyService& ParloNativeTools::hotkeys() {
    static HotkeyService service;
    return service;
}

UsbHidService& ParloNativeTools::usbHid() {
    static UsbHidService service;
    return service;
}

}  // namespace parlo_native_tools
