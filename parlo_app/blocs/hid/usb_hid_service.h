#pragma once

#include "tamber_utils/reactive/stream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace parlo::usb_hid {

// A connected HID device as the native tools plug-in lists it. Only the ids are used here.
struct UsbHidDeviceInfo {
    int vendorId = 0;
    int productId = 0;
    std::optional<QString> product;

    // Decimal vendor id, ":", decimal product id (2321:3100).
    QString key() const { return QString::number(vendorId) + u':' + QString::number(productId); }
    bool sameDevice(const UsbHidDeviceInfo& other) const {
        return vendorId == other.vendorId && productId == other.productId;
    }
    bool operator==(const UsbHidDeviceInfo&) const = default;
};

// One element value of a device that is not decoded by report.
struct UsbHidKeyEvent {
    int usagePage = 0;
    int usage = 0;
    int value = 0;
    bool operator==(const UsbHidKeyEvent&) const = default;
};

// One raw input report, its bytes as delivered.
struct UsbHidReportEvent {
    QList<int> data;
    bool operator==(const UsbHidReportEvent&) const = default;
};

// The USB HID side of the native tools plug-in as the microphone logic uses it.
class UsbHidService {
public:
    virtual ~UsbHidService() = default;
    virtual QCoro::Task<QList<UsbHidDeviceInfo>> listDevices() = 0;
    // The whole current device list at every change.
    virtual tamber::Stream<QList<UsbHidDeviceInfo>> watchDevices() = 0;
    virtual tamber::Stream<UsbHidKeyEvent> listen(int vendorId, int productId) = 0;
    virtual tamber::Stream<UsbHidReportEvent> listenReports(int vendorId, int productId) = 0;
    // An output report to the Philips SpeechMike III (vendor 2321, product 3100, interface 4).
    virtual QCoro::Task<bool> sendData(QByteArray data) = 0;
};

}  // namespace parlo::usb_hid
