#pragma once

#include "tamber_components/tiles.h"

#include <QList>
#include <QWidget>

namespace parlo {

// A titled group of the settings page: the section header above a card holding the tiles one
// under the other.
class SettingsSection : public QWidget {
public:
    SettingsSection(const QString& title, const QList<tamber::Tile*>& tiles,
                    QWidget* parent = nullptr);
};

}  // namespace parlo
