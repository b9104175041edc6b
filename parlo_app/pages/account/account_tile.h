#pragma once

#include "tamber_components/buttons.h"

class QLabel;

namespace parlo {

// The signed-in user in the settings page: avatar, name over e-mail ("Loading user..." until
// known) and an arrow; a tap opens the account page. Build it inside the signed-in app's
// providers (pass its parent).
class AccountTile : public tamber::SimpleTappable {
    Q_OBJECT
public:
    explicit AccountTile(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* name_;
    QLabel* email_;
};

}  // namespace parlo
