#pragma once

#include "platform_channels/encodable_value.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace parlo_native_tools {

// One connected HID device (one HID interface). The plug-in sends only the two ids; the other
// fields are read when present.
struct UsbHidDeviceInfo {
    int vendorId = 0;
    int productId = 0;
    std::optional<int> versionNumber;
    std::optional<QString> manufacturer;
    std::optional<QString> product;
    std::optional<QString> serialNumber;
    std::optional<int> hidVersionNumber;
    std::optional<int> countryCode;
    std::optional<int> maxInputReportSize;
    std::optional<int> maxOutputReportSize;
    std::optional<int> maxFeatureReportSize;
    std::optional<int> primaryUsagePage;
    std::optional<int> primaryUsage;
    std::optional<int> locationId;
    std::optional<bool> isOpen;
    std::optional<QString> transport;
    std::optional<QString> devicePath;

    // "2321:3100": how the application names a device.
    QString deviceKey() const;

    friend bool operator==(const UsbHidDeviceInfo&, const UsbHidDeviceInfo&) = default;
};

enum class UsbHidElementType { input, output, feature, collection };

// One HID element value (one control of a device changed).
struct UsbHidKeyEvent {
    int usagePage = 0;
    int usage = 0;
    int value = 0;
    int64_t timestamp = 0;  // ms since 1970-01-01 UTC
    std::optional<UsbHidElementType> elementType;
    std::optional<int> logicalMinimum;
    std::optional<int> logicalMaximum;
    std::optional<int> physicalMinimum;
    std::optional<int> physicalMaximum;
    std::optional<int> unit;
    std::optional<int> unitExponent;
    std::optional<int> reportSize;
    std::optional<int> reportCount;
    std::optional<bool> isRelative;
    std::optional<bool> isWrapping;
    std::optional<bool> isLinear;

    friend bool operator==(const UsbHidKeyEvent&, const UsbHidKeyEvent&) = default;
};

// One raw input report, report id first.
struct UsbHidReportEvent {
    QList<int> data;

    // "UsbHidReportEvent{data: [1, 2, 3]}"
    QString toString() const;
    friend bool operator==(const UsbHidReportEvent&, const UsbHidReportEvent&) = default;
};

// Decoders of the plug-in's values. Each throws std::invalid_argument when a value has the
// wrong type or a required key is missing.
UsbHidDeviceInfo decodeUsbHidDeviceInfo(const platform_channels::EncodableValue& value);
// A list of device maps; null gives an empty list.
QList<UsbHidDeviceInfo> decodeUsbHidDeviceList(const platform_channels::EncodableValue& value);
// `now` is used when the event carries no timestamp.
UsbHidKeyEvent decodeUsbHidKeyEvent(const platform_channels::EncodableValue& value, int64_t now);
UsbHidReportEvent decodeUsbHidReportEvent(const platform_channels::EncodableValue& value);

QDebug operator<<(QDebug debug, const UsbHidReportEvent& event);

}  // namespace parlo_native_tools
