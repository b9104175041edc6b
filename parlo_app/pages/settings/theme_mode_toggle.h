#pragma once

#include "parlo_db/settings/settings_enums.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>

namespace parlo {

// Three joined toggle buttons for the theme: sun (light), moon (dark) and "System". The one
// of the current mode is selected; pressing another emits modeChosen().
class ThemeModeToggle : public QWidget {
    Q_OBJECT
public:
    explicit ThemeModeToggle(AppThemeMode mode, QWidget* parent = nullptr);
    void setMode(AppThemeMode mode);
    AppThemeMode mode() const { return mode_; }
    QAbstractButton* button(AppThemeMode mode) const;

Q_SIGNALS:
    void modeChosen(AppThemeMode mode);

private:
    AppThemeMode mode_;
    std::array<QAbstractButton*, 3> buttons_{};
};

}  // namespace parlo
