#pragma once

#include "parlo_native_tools/client/usb_hid_models.h"
#include "tamber_utils/reactive/stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

namespace parlo_native_tools {

// What the dictation microphone logic needs of USB HID.
class UsbHidDevices {
public:
    virtual ~UsbHidDevices() = default;
    virtual QCoro::Task<QList<UsbHidDeviceInfo>> listDevices() = 0;
    // The whole current device list at every change.
    virtual tamber::Stream<QList<UsbHidDeviceInfo>> watchDevices() = 0;
    virtual tamber::Stream<UsbHidKeyEvent> listen(int vendorId, int productId) = 0;
    virtual tamber::Stream<UsbHidReportEvent> listenReports(int vendorId, int productId) = 0;
    // An output report to the dictation microphone, whichever device is connected.
    virtual QCoro::Task<bool> sendData(QByteArray data) = 0;
};

}  // namespace parlo_native_tools
