#pragma once

#include "parlo_app/pages/settings/hotkeys/hotkey_chip.h"
#include "tamber_components/tiles.h"

#include <QCoroTask>

namespace parlo {

// The settings tile of the dictation hotkey: its chip follows the settings; a tap opens the
// hotkey dialog and stores what it returns.
class HotkeySettingsTile : public tamber::Tile {
public:
    explicit HotkeySettingsTile(QWidget* parent);
    HotkeyChip* chip() const { return chip_; }

private:
    HotkeySettingsTile(HotkeyChip* chip, QWidget* parent);
    QCoro::Task<> change();
    HotkeyChip* chip_;
};

}  // namespace parlo
