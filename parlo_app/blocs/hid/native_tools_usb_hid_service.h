#pragma once

#include "parlo_app/blocs/hid/usb_hid_service.h"

#include <memory>
#include <vector>

namespace parlo {

// The USB HID service of the native tools plug-in (ParloNativeTools::usbHid()).
class NativeToolsUsbHidService final : public usb_hid::UsbHidService {
public:
    QCoro::Task<QList<usb_hid::UsbHidDeviceInfo>> listDevices() override;
    tamber::Stream<QList<usb_hid::UsbHidDeviceInfo>> watchDevices() override;
    tamber::Stream<usb_hid::UsbHidKeyEvent> listen(int vendorId, int productId) override;
    tamber::Stream<usb_hid::UsbHidReportEvent> listenReports(int vendorId, int productId) override;
    QCoro::Task<bool> sendData(QByteArray data) override;

private:
    std::vector<std::shared_ptr<void>> streams_;
};

}  // namespace parlo
