#pragma once

#include <QWidget>

namespace parlo {

// The place for settings that most people never need. It offers none yet; its back control
// returns to the settings.
class AdvancedSettingsPage : public QWidget {
public:
    explicit AdvancedSettingsPage(QWidget* parent = nullptr);
};

}  // namespace parlo
