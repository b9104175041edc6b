#pragma once

#include <QCoroTask>

class QWidget;

namespace parlo {

// Reloads the microphones and offers the live list; the chosen one is checked. A picked device
// becomes the setting's microphone, "Zurücksetzen" goes back to the system default and
// "Aktualisieren" reads the list again.
QCoro::Task<> openSelectInputDeviceModal(QWidget* context);

}  // namespace parlo
