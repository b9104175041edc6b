#pragma once

class QWidget;

namespace parlo {

class SettingsSection;

// Section "Diktieren" of the signed-in app: hotkey, dictation device, microphone, automatic
// insertion, post-processing, language mode.
SettingsSection* dictationSection(QWidget* parent);

}  // namespace parlo
