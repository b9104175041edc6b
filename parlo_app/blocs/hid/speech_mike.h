#pragma once

#include "parlo_native_tools/client/usb_hid_devices.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace parlo {

enum class HidDeviceType { speechMike };

// A HID device that Parlo can decode.
struct SupportedHidDevice {
    int vendorId = 0;
    int productId = 0;
    QString name;
    QString description;
    HidDeviceType type = HidDeviceType::speechMike;

    // "0x" and the id in upper-case hexadecimal without leading zeros.
    QString vendorIdHex() const;
    QString productIdHex() const;
    // Name (vendor hex:product hex).
    QString toString() const;
    bool operator==(const SupportedHidDevice&) const = default;
};

namespace SupportedHidDevices {
const QList<SupportedHidDevice>& all();
bool isSupported(int vendorId, int productId);
std::optional<SupportedHidDevice> getDevice(int vendorId, int productId);
}  // namespace SupportedHidDevices

enum class SpeechMikeButton {
    record,
    stop,
    play,
    forward,
    rewind,
    eolPrio,
    insOvr,
    instr,
    scanEnd,
    f1,
    f2,
    f3,
    f4,
    command,
    scanSuccess,
};

inline size_t qHash(SpeechMikeButton button, size_t seed = 0) {
    return ::qHash(static_cast<int>(button), seed);
}

// The device's own LED codes (two bits per LED in its SET_LED output report).
enum class LedMode { off = 0, blinkFast = 2 };

inline int ledCode(LedMode mode) {
    return static_cast<int>(mode);
}

// Turns the input reports of one kind of device into the set of held buttons.
class HidDeviceDecoder {
public:
    virtual ~HidDeviceDecoder() = default;
    virtual bool isValidReport(const QList<int>& data) const = 0;
    virtual QSet<SpeechMikeButton> decodeButtons(const QList<int>& data) const = 0;
};

class SpeechMikeDecoder final : public HidDeviceDecoder {
public:
    bool isValidReport(const QList<int>& data) const override;
    QSet<SpeechMikeButton> decodeButtons(const QList<int>& data) const override;

    // The 9-byte SET_LED output report for `mode`.
    static QByteArray ledReport(LedMode mode);
    // Sends the LED report; completes with the plug-in's answer.
    static QCoro::Task<bool> sendLedCommand(parlo_native_tools::UsbHidDevices& hid, LedMode mode);
};

namespace HidDeviceDecoderFactory {
std::unique_ptr<HidDeviceDecoder> create(const SupportedHidDevice& device);
}

}  // namespace parlo
