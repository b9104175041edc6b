#pragma once

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hid/speech_mike.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"

#include <QHash>
#include <QMap>

#include <map>

namespace parlo {

// A device that came or went.
struct HidDeviceConnectionStatus {
    parlo_native_tools::UsbHidDeviceInfo device;
    bool isConnected = false;

    QString toString() const;
    bool operator==(const HidDeviceConnectionStatus&) const = default;
};

// Watches the connected HID devices, decodes the dictation microphone's buttons and drives
// dictation with its record button, on the home and history pages only.
class HidBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    HidBloc(DictationBloc& dictation, NavigationBloc& navigation,
            parlo_native_tools::UsbHidDevices& hid, QObject* parent = nullptr);

    // A microphone still showing a recording is switched off: the dictation ends with it.
    ~HidBloc() override;

    static HidBloc& of(const QWidget* context) {
        return tamber::BlocProvider<HidBloc>::of(context);
    }

    const tamber::DataSubject<QList<parlo_native_tools::UsbHidDeviceInfo>>& devices() const {
        return devices_;
    }
    const tamber::DataSubject<std::optional<parlo_native_tools::UsbHidKeyEvent>>& lastKeyEvent()
        const {
        return lastKeyEvent_;
    }
    const tamber::DataSubject<QSet<SpeechMikeButton>>& pressedButtons() const {
        return pressedButtons_;
    }
    const tamber::DataSubject<std::optional<HidDeviceConnectionStatus>>& connectionStatus() const {
        return connectionStatus_;
    }
    const tamber::DataSubject<QMap<QString, bool>>& connectedDevices() const {
        return connectedDevices_;
    }
    bool isListeningTo(const QString& deviceKey) const {
        return subscriptions_.find(deviceKey) != subscriptions_.end();
    }

private:
    QCoro::Task<> startUp();
    void onDeviceList(const QList<parlo_native_tools::UsbHidDeviceInfo>& list);
    void listenToDevice(const parlo_native_tools::UsbHidDeviceInfo& device);
    void handleButtons(const QSet<SpeechMikeButton>& buttons);
    void sendLed(LedMode mode);
    LedMode led_ = LedMode::off;

    DictationBloc& dictation_;
    NavigationBloc& navigation_;
    parlo_native_tools::UsbHidDevices& hid_;

    tamber::DataSubject<QList<parlo_native_tools::UsbHidDeviceInfo>> devices_{{}};
    tamber::DataSubject<std::optional<parlo_native_tools::UsbHidKeyEvent>> lastKeyEvent_{
        std::nullopt};
    tamber::DataSubject<QSet<SpeechMikeButton>> pressedButtons_{{}};
    tamber::DataSubject<std::optional<HidDeviceConnectionStatus>> connectionStatus_{std::nullopt};
    tamber::DataSubject<QMap<QString, bool>> connectedDevices_{{}};

    std::map<QString, tamber::Subscription> subscriptions_;
    std::map<QString, std::unique_ptr<HidDeviceDecoder>> decoders_;
    QSet<SpeechMikeButton> previousButtons_;
    tamber::Subscription watchSubscription_;
    tamber::Subscription buttonsSubscription_;
};

}  // namespace parlo
