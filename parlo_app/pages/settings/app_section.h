#pragma once

class QWidget;

namespace parlo {

class SettingsSection;

// Section "App": theme, view, always on top, translucent window.
SettingsSection* appSection(QWidget* parent);

}  // namespace parlo
