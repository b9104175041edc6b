#pragma once

#include "parlo_db/settings/app_settings.h"
#include "tamber_components/tiles.h"

#include <QCoroTask>
#include <QLabel>

#include <functional>

namespace parlo {

// A tile whose trailing text shows a value derived from the settings and follows every
// change; a tap emits tapped() (the owner opens its modal).
class SettingsValueTile : public tamber::Tile {
public:
    struct Options {
        QString title = {};
        QString subtitle = {};
        std::function<QString(const AppSettings&)> value = {};
        int maxValueWidth = 0;  // 0: as wide as the text
    };
    SettingsValueTile(Options options, QWidget* parent);
    QLabel* valueLabel() const { return value_; }

private:
    SettingsValueTile(Options options, QLabel* value, QWidget* parent);
    QLabel* value_;
};

// A switch tile showing a boolean of the settings; a tap stores the opposite with `change`.
class SettingsSwitchTile : public tamber::SwitchTile {
public:
    struct Options {
        QString title = {};
        QString subtitle = {};
        std::function<bool(const AppSettings&)> value = {};
        std::function<AppSettings(const AppSettings&, bool)> change = {};
    };
    SettingsSwitchTile(Options options, QWidget* parent);
};

// Shows `text` in a tile's trailing value label that is at most `maxWidth` wide: it wraps
// between words, and a word too long for the width is set smaller (or, at the smallest size,
// cut with an ellipsis) instead of being cut off at both sides. maxWidth 0: any width.
void setValueText(QLabel* label, const QString& text, int maxWidth);

// Stores a change of the settings without waiting; a failing write is reported to the
// uncaught-error handler, not on the page.
void changeSettings(const QWidget* context, std::function<AppSettings(const AppSettings&)> change);

// Keeps `control` (a child of `tile`) over the place that `placeholder`, the tile's trailing
// view, takes in the tile's layout. Tile contents ignore the pointer; a control that must take
// clicks of its own sits above them this way.
void placeOverTrailing(tamber::Tile* tile, QWidget* placeholder, QWidget* control);

}  // namespace parlo
