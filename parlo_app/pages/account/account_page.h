#pragma once

#include <QWidget>

namespace parlo {

// The signed-in user's details and session, a refresh of the details and the sign-out.
// Build it inside the signed-in app's providers (pass its parent).
class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(QWidget* parent);
};

}  // namespace parlo
