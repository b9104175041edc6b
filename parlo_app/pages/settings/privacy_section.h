#pragma once

#include "tamber_components/tiles.h"

#include <QCoroTask>
#include <QStackedLayout>

namespace parlo {

class SettingsSection;
class UserBloc;

// Whether the backend may use the recordings for training: a switch over the user's backend
// settings, with a progress indicator until they are known. A change goes to the backend and
// tells with a toast how it went.
class TrainingConsentTile : public QWidget {
public:
    explicit TrainingConsentTile(QWidget* parent);
    tamber::SwitchTile* tile() const { return tile_; }

private:
    QCoro::Task<> change(bool value);

    UserBloc& user_;
    tamber::SwitchTile* tile_;
};

// Section "Datenschutz" of the signed-in app.
QWidget* privacySection(QWidget* parent);

}  // namespace parlo
