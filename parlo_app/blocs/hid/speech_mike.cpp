#include "parlo_app/blocs/hid/speech_mike.h"

namespace parlo {

namespace {

QString hex(int value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

constexpr int kButtonReport = 0x80;
constexpr int kSetLedCommand = 0x02;

bool bit(const QList<int>& data, int byte, int bitIndex) {
    return (data.at(byte) >> bitIndex) & 1;
}

}  // namespace

QString SupportedHidDevice::vendorIdHex() const {
    return hex(vendorId);
}
QString SupportedHidDevice::productIdHex() const {
    return hex(productId);
}
QString SupportedHidDevice::toString() const {
    return name + QStringLiteral(" (") + vendorIdHex() + u':' + productIdHex() + u')';
}

namespace SupportedHidDevices {

const QList<SupportedHidDevice>& all() {
    static const QList<SupportedHidDevice> devices{
        {2321, 3100, QStringLiteral("Philips SpeechMike III"),
         QStringLiteral("Professional dictation microphone with buttons"),
         HidDeviceType::speechMike},
    };
    return devices;
}

std::optional<SupportedHidDevice> getDevice(int vendorId, int productId) {
    for (const SupportedHidDevice& device : all()) {
        if (device.vendorId == vendorId && device.productId == productId) {
            return device;
        }
    }
    return std::nullopt;
}

bool isSupported(int vendorId, int productId) {
    return getDevice(vendorId, productId).has_value();
}

}  // namespace SupportedHidDevices

bool SpeechMikeDecoder::isValidReport(const QList<int>& data) const {
    return (data.size() > 8 && data.at(0) == kButtonReport) ||
           (data.size() > 9 && data.at(1) == kButtonReport);
}

QSet<SpeechMikeButton> SpeechMikeDecoder::decodeButtons(const QList<int>& data) const {
    QSet<SpeechMikeButton> buttons;
    if (!isValidReport(data)) {
        return buttons;
    }
    if (data.size() > 8 && data.at(0) == kButtonReport) {
        static const std::pair<int, SpeechMikeButton> byte8[] = {
            {0, SpeechMikeButton::record}, {1, SpeechMikeButton::stop},
            {2, SpeechMikeButton::play},   {3, SpeechMikeButton::forward},
            {4, SpeechMikeButton::rewind}, {5, SpeechMikeButton::eolPrio},
            {6, SpeechMikeButton::insOvr}, {7, SpeechMikeButton::instr},
        };
        static const std::pair<int, SpeechMikeButton> byte7[] = {
            {0, SpeechMikeButton::scanEnd},     {1, SpeechMikeButton::f1},
            {2, SpeechMikeButton::f2},          {3, SpeechMikeButton::f3},
            {4, SpeechMikeButton::f4},          {5, SpeechMikeButton::command},
            {7, SpeechMikeButton::scanSuccess},
        };
        for (const auto& [index, button] : byte8) {
            if (bit(data, 8, index)) {
                buttons.insert(button);
            }
        }
        for (const auto& [index, button] : byte7) {
            if (bit(data, 7, index)) {
                buttons.insert(button);
            }
        }
        return buttons;
    }
    // The layout shifted by one byte: only the record button is read.
    if (bit(data, 9, 0)) {
        buttons.insert(SpeechMikeButton::record);
    }
    return buttons;
}

QByteArray SpeechMikeDecoder::ledReport(LedMode mode) {
    QByteArray report(9, '\0');
    report[0] = char(kSetLedCommand);
    report[6] = char(ledCode(mode) << 4);
    return report;
}

QCoro::Task<bool> SpeechMikeDecoder::sendLedCommand(parlo_native_tools::UsbHidDevices& hid,
                                                    LedMode mode) {
    co_return co_await hid.sendData(ledReport(mode));
}

namespace HidDeviceDecoderFactory {
std::unique_ptr<HidDeviceDecoder> create(const SupportedHidDevice& device) {
    switch (device.type) {
        case HidDeviceType::speechMike:
            return std::make_unique<SpeechMikeDecoder>();
    }
    return nullptr;
}
}  // namespace HidDeviceDecoderFactory

}  // namespace parlo
