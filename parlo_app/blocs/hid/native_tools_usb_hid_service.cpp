#include "parlo_app/blocs/hid/native_tools_usb_hid_service.h"

#include "parlo_native_tools/client/native_tools_client.h"

namespace parlo {

namespace {

namespace client = parlo_native_tools;

usb_hid::UsbHidDeviceInfo toDevice(const client::UsbHidDeviceInfo& device) {
    return {device.vendorId, device.productId, device.product};
}

QList<usb_hid::UsbHidDeviceInfo> toDevices(const QList<client::UsbHidDeviceInfo>& devices) {
    QList<usb_hid::UsbHidDeviceInfo> result;
    for (const auto& device : devices) {
        result.append(toDevice(device));
    }
    return result;
}

template <typename To>
struct Mapped {
    std::unique_ptr<tamber::StreamController<To>> controller;
    tamber::Subscription source;
};

// A stream that subscribes to `open()` on its first listener and cancels on its last.
template <typename From, typename To, typename Open, typename Convert>
tamber::Stream<To> mapStream(std::vector<std::shared_ptr<void>>& keep, Open open, Convert convert) {
    auto mapped = std::make_shared<Mapped<To>>();
    std::weak_ptr<Mapped<To>> weak = mapped;
    mapped->controller = std::make_unique<tamber::StreamController<To>>(
        [weak, open, convert] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->source = open().listen(
                [weak, convert](const From& value) {
                    if (auto target = weak.lock()) {
                        target->controller->add(convert(value));
                    }
                },
                [weak](std::exception_ptr error) {
                    if (auto target = weak.lock()) {
                        target->controller->addError(error);
                    }
                });
        },
        [weak] {
            if (auto self = weak.lock()) {
                self->source.cancel();
            }
        });
    keep.push_back(mapped);
    return mapped->controller->stream();
}

}  // namespace

QCoro::Task<QList<usb_hid::UsbHidDeviceInfo>> NativeToolsUsbHidService::listDevices() {
    auto list = client::ParloNativeTools::usbHid().listDevices();
    co_return toDevices(co_await std::move(list));
}

tamber::Stream<QList<usb_hid::UsbHidDeviceInfo>> NativeToolsUsbHidService::watchDevices() {
    return mapStream<QList<client::UsbHidDeviceInfo>, QList<usb_hid::UsbHidDeviceInfo>>(
        streams_, [] { return client::ParloNativeTools::usbHid().watchDevices(); }, &toDevices);
}

tamber::Stream<usb_hid::UsbHidKeyEvent> NativeToolsUsbHidService::listen(int vendorId,
                                                                         int productId) {
    return mapStream<client::UsbHidKeyEvent, usb_hid::UsbHidKeyEvent>(
        streams_,
        [vendorId, productId] {
            return client::ParloNativeTools::usbHid().listen(vendorId, productId);
        },
        [](const client::UsbHidKeyEvent& event) {
            return usb_hid::UsbHidKeyEvent{event.usagePage, event.usage, event.value};
        });
}

tamber::Stream<usb_hid::UsbHidReportEvent> NativeToolsUsbHidService::listenReports(int vendorId,
                                                                                   int productId) {
    return mapStream<client::UsbHidReportEvent, usb_hid::UsbHidReportEvent>(
        streams_,
        [vendorId, productId] {
            return client::ParloNativeTools::usbHid().listenReports(vendorId, productId);
        },
        [](const client::UsbHidReportEvent& event) {
            return usb_hid::UsbHidReportEvent{event.data};
        });
}

QCoro::Task<bool> NativeToolsUsbHidService::sendData(QByteArray data) {
    auto send = client::ParloNativeTools::usbHid().sendData(std::move(data));
    co_return co_await std::move(send);
}

}  // namespace parlo
