#include "parlo_app/blocs/hid/hid_bloc.h"

#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace parlo {

namespace {

// A missing plug-in or a malformed event must leave a trace.
std::function<void(std::exception_ptr)> reportListenError(const QString& what) {
    return [what](std::exception_ptr error) {
        tamber::reportUncaughtError(std::move(error), QStringLiteral("listening to ") + what);
    };
}

// The answer of an LED command is not looked at, not even a failure.
QCoro::Task<> sendLedIgnoringResult(parlo_native_tools::UsbHidDevices& hid, LedMode mode) {
    try {
        co_await SpeechMikeDecoder::sendLedCommand(hid, mode);
    } catch (...) {
    }
}

}  // namespace

QString HidDeviceConnectionStatus::toString() const {
    return QStringLiteral("HidDeviceConnectionStatus(device: ") + device.deviceKey() +
           QStringLiteral(", isConnected: ") +
           (isConnected ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

HidBloc::HidBloc(DictationBloc& dictation, NavigationBloc& navigation,
                 parlo_native_tools::UsbHidDevices& hid, QObject* parent)
    : tamber::BlocBase(parent), dictation_(dictation), navigation_(navigation), hid_(hid) {
    tamber::unawaited(startUp(), QStringLiteral("starting the dictation microphone"));
}

QCoro::Task<> HidBloc::startUp() {
    QPointer self(this);
    watchSubscription_ = hid_.watchDevices().listen(
        [this](const QList<parlo_native_tools::UsbHidDeviceInfo>& list) { onDeviceList(list); },
        reportListenError(QStringLiteral("the device list")));
    try {
        const QList<parlo_native_tools::UsbHidDeviceInfo> list = co_await hid_.listDevices();
        if (!self) {
            co_return;
        }
        devices_.add(list);
        for (const auto& device : list) {
            listenToDevice(device);
        }
    } catch (...) {
        // No plug-in or no permission: devices still arrive through the watch.
    }
    if (!self) {
        co_return;
    }
    buttonsSubscription_ = pressedButtons_.listen(
        [this](const QSet<SpeechMikeButton>& buttons) { handleButtons(buttons); });
}

void HidBloc::onDeviceList(const QList<parlo_native_tools::UsbHidDeviceInfo>& list) {
    const QList<parlo_native_tools::UsbHidDeviceInfo> previous = devices_.value();
    devices_.add(list);
    QMap<QString, bool> connected;
    for (const auto& device : list) {
        connected.insert(device.deviceKey(), true);
    }
    connectedDevices_.add(connected);

    auto contains = [](const QList<parlo_native_tools::UsbHidDeviceInfo>& devices,
                       const parlo_native_tools::UsbHidDeviceInfo& device) {
        return std::any_of(devices.begin(), devices.end(), [&](const auto& other) {
            return other.vendorId == device.vendorId && other.productId == device.productId;
        });
    };
    for (const auto& device : list) {
        if (!contains(previous, device)) {
            connectionStatus_.add(HidDeviceConnectionStatus{device, true});
            listenToDevice(device);
        }
    }
    for (const auto& device : previous) {
        if (!contains(list, device)) {
            connectionStatus_.add(HidDeviceConnectionStatus{device, false});
            const QString key = device.deviceKey();
            if (auto it = subscriptions_.find(key); it != subscriptions_.end()) {
                tamber::Subscription subscription = std::move(it->second);
                subscriptions_.erase(it);
                subscription.cancel();
            }
            decoders_.erase(key);
        }
    }
}

void HidBloc::listenToDevice(const parlo_native_tools::UsbHidDeviceInfo& device) {
    const QString key = device.deviceKey();
    if (subscriptions_.find(key) != subscriptions_.end()) {
        return;
    }
    const auto supported = SupportedHidDevices::getDevice(device.vendorId, device.productId);
    if (supported) {
        decoders_[key] = HidDeviceDecoderFactory::create(*supported);
        subscriptions_[key] =
            hid_.listenReports(device.vendorId, device.productId)
                .listen(
                    [this, key](const parlo_native_tools::UsbHidReportEvent& report) {
                        QStringList bytes;
                        for (int b : report.data) {
                            bytes.append(QString::number(b));
                        }
                        qDebug().noquote() << "Received HID report from" << key
                                           << "- Data:" << bytes.join(QStringLiteral(", "));
                        const auto decoder = decoders_.find(key);
                        if (decoder != decoders_.end() &&
                            decoder->second->isValidReport(report.data)) {
                            pressedButtons_.add(decoder->second->decodeButtons(report.data));
                        }
                    },
                    reportListenError(key));
    } else {
        subscriptions_[key] = hid_.listen(device.vendorId, device.productId)
                                  .listen(
                                      [this](const parlo_native_tools::UsbHidKeyEvent& event) {
                                          lastKeyEvent_.add(event);
                                      },
                                      reportListenError(key));
    }
}

void HidBloc::handleButtons(const QSet<SpeechMikeButton>& buttons) {
    const NavigationState state = navigation_.state().value();
    if (state != NavigationState::home && state != NavigationState::history) {
        return;
    }
    const QSet<SpeechMikeButton> pressed = buttons - previousButtons_;
    const QSet<SpeechMikeButton> released = previousButtons_ - buttons;
    previousButtons_ = buttons;
    if (pressed.contains(SpeechMikeButton::record)) {
        sendLed(LedMode::blinkFast);
        if (!dictation_.isRecording().value()) {
            tamber::unawaited(dictation_.startRecording(), QStringLiteral("microphone start"));
        }
    }
    if (released.contains(SpeechMikeButton::record)) {
        sendLed(LedMode::off);
        if (dictation_.isRecording().value()) {
            tamber::unawaited(dictation_.stopRecording(true), QStringLiteral("microphone stop"));
        }
    }
}

HidBloc::~HidBloc() {
    if (led_ != LedMode::off) {
        sendLed(LedMode::off);
    }
}

void HidBloc::sendLed(LedMode mode) {
    led_ = mode;
    tamber::unawaited(sendLedIgnoringResult(hid_, mode), QStringLiteral("microphone LED"));
}

}  // namespace parlo
