#include "parlo_native_tools/client/usb_hid_models.h"

#include "parlo_native_tools/client/usb_hid_decoding.h"

#include <QStringList>

#include <stdexcept>

namespace parlo_native_tools {

using platform_channels::EncodableList;
using platform_channels::EncodableValue;

namespace {
std::optional<int> toInt(const std::optional<int64_t>& value) {
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}
}  // namespace

QString UsbHidDeviceInfo::deviceKey() const {
    return QStringLiteral("%1:%2").arg(vendorId).arg(productId);
}

QString UsbHidReportEvent::toString() const {
    QStringList bytes;
    for (int byte : data) {
        bytes << QString::number(byte);
    }
    return "UsbHidReportEvent{data: [" + bytes.join(", ") + "]}";
}

UsbHidDeviceInfo decodeUsbHidDeviceInfo(const EncodableValue& value) {
    using namespace decoding;
    const auto& map = asMap(value, "a device");
    UsbHidDeviceInfo info;
    info.vendorId = static_cast<int>(requiredInt(map, "vendorId"));
    info.productId = static_cast<int>(requiredInt(map, "productId"));
    info.versionNumber = toInt(optionalInt(map, "versionNumber"));
    info.manufacturer = optionalText(map, "manufacturer");
    info.product = optionalText(map, "product");
    info.serialNumber = optionalText(map, "serialNumber");
    info.hidVersionNumber = toInt(optionalInt(map, "hidVersionNumber"));
    info.countryCode = toInt(optionalInt(map, "countryCode"));
    info.maxInputReportSize = toInt(optionalInt(map, "maxInputReportSize"));
    info.maxOutputReportSize = toInt(optionalInt(map, "maxOutputReportSize"));
    info.maxFeatureReportSize = toInt(optionalInt(map, "maxFeatureReportSize"));
    info.primaryUsagePage = toInt(optionalInt(map, "primaryUsagePage"));
    info.primaryUsage = toInt(optionalInt(map, "primaryUsage"));
    info.locationId = toInt(optionalInt(map, "locationId"));
    info.isOpen = optionalBool(map, "isOpen");
    info.transport = optionalText(map, "transport");
    info.devicePath = optionalText(map, "devicePath");
    return info;
}

QList<UsbHidDeviceInfo> decodeUsbHidDeviceList(const EncodableValue& value) {
    QList<UsbHidDeviceInfo> devices;
    if (value.IsNull()) {
        return devices;
    }
    const auto* list = value.Get<EncodableList>();
    if (!list) {
        throw std::invalid_argument("Expected a list of devices");
    }
    for (const auto& element : *list) {
        devices.append(decodeUsbHidDeviceInfo(element));
    }
    return devices;
}

UsbHidKeyEvent decodeUsbHidKeyEvent(const EncodableValue& value, int64_t now) {
    using namespace decoding;
    const auto& map = asMap(value, "an element event");
    UsbHidKeyEvent event;
    event.usage = static_cast<int>(requiredInt(map, "usage"));
    event.usagePage = static_cast<int>(requiredInt(map, "usagePage"));
    event.value = static_cast<int>(requiredInt(map, "value"));
    event.timestamp = optionalInt(map, "timestamp").value_or(now);
    const auto type = find(map, "elementType");
    if (const auto* text = type ? type->Get<std::string>() : nullptr) {
        if (*text == "input") {
            event.elementType = UsbHidElementType::input;
        } else if (*text == "output") {
            event.elementType = UsbHidElementType::output;
        } else if (*text == "feature") {
            event.elementType = UsbHidElementType::feature;
        } else if (*text == "collection") {
            event.elementType = UsbHidElementType::collection;
        }
    } else if (type) {
        throw std::invalid_argument("Expected a text for \"elementType\"");
    }
    event.logicalMinimum = toInt(optionalInt(map, "logicalMinimum"));
    event.logicalMaximum = toInt(optionalInt(map, "logicalMaximum"));
    event.physicalMinimum = toInt(optionalInt(map, "physicalMinimum"));
    event.physicalMaximum = toInt(optionalInt(map, "physicalMaximum"));
    event.unit = toInt(optionalInt(map, "unit"));
    event.unitExponent = toInt(optionalInt(map, "unitExponent"));
    event.reportSize = toInt(optionalInt(map, "reportSize"));
    event.reportCount = toInt(optionalInt(map, "reportCount"));
    event.isRelative = optionalBool(map, "isRelative");
    event.isWrapping = optionalBool(map, "isWrapping");
    event.isLinear = optionalBool(map, "isLinear");
    return event;
}

UsbHidReportEvent decodeUsbHidReportEvent(const EncodableValue& value) {
    const auto& map = decoding::asMap(value, "a report event");
    const auto* data = decoding::find(map, "data");
    const auto* list = data ? data->Get<EncodableList>() : nullptr;
    if (!list) {
        throw std::invalid_argument("Expected a list for \"data\"");
    }
    UsbHidReportEvent event;
    for (const auto& byte : *list) {
        event.data.append(static_cast<int>(decoding::asInt(byte, "data")));
    }
    return event;
}

QDebug operator<<(QDebug debug, const UsbHidReportEvent& event) {
    QDebugStateSaver saver(debug);
    debug.noquote() << event.toString();
    return debug;
}

}  // namespace parlo_native_tools
