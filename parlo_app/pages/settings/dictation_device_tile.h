#pragma once

#include "tamber_components/tiles.h"

#include <QMap>
#include <QString>

#include <optional>

namespace parlo {

// The name of the first supported dictation microphone that `connected` (device key to
// connected) lists, or none.
std::optional<QString> connectedDictationDevice(const QMap<QString, bool>& connected);

// Whether a supported dictation microphone is plugged in, following the connected devices.
class DictationDeviceTile : public tamber::Tile {
public:
    explicit DictationDeviceTile(QWidget* parent);

private:
    DictationDeviceTile(QWidget* holder, QWidget* parent);
};

}  // namespace parlo
