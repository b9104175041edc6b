#pragma once

#include "parlo_app/blocs/dictation/dictation_types.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "parlo_native_tools/client/hotkey_listener.h"
#include "parlo_native_tools/client/usb_hid_devices.h"

#include <functional>

namespace parlo {

// What the signed-in app's holders need from the plug-ins: the global keyboard listener, the
// USB HID devices and the auto-paste step. The program gives the plug-in clients; tests give
// doubles.
struct NativeServices {
    parlo_native_tools::HotkeyListener& hotkeys;
    parlo_native_tools::UsbHidDevices& usbHid;
    std::function<AutoPaste(AppSettingsBloc& settings)> autoPaste;
};

}  // namespace parlo
