#pragma once

#include "parlo_app/blocs/navigation/navigation_state.h"

#include <QPointer>
#include <QWidget>

namespace parlo {

// The page of the signed-out navigation's current state. Lives inside the signed-out app's
// providers; start() once it is there.
class SignedOutPages : public QWidget {
    Q_OBJECT
public:
    explicit SignedOutPages(QWidget* parent = nullptr);
    void start();
    QWidget* currentPage() const { return page_; }

private:
    void show(LoginState state);
    QPointer<QWidget> page_;
};

// The settings of the signed-out app: back and the logo return to the overview.
QWidget* signedOutSettingsPage(QWidget* parent);

QWidget* buildSignedOutPage(LoginState state, QWidget* parent);

}  // namespace parlo
