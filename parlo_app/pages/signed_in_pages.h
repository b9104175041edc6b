#pragma once

#include "parlo_app/blocs/navigation/navigation_state.h"

#include <QPointer>
#include <QWidget>

namespace parlo {

// The page of the signed-in navigation's current state. Lives inside the signed-in app's
// providers; start() once it is there.
class SignedInPages : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPages(QWidget* parent = nullptr);
    void start();
    QWidget* currentPage() const { return page_; }

private:
    void show(NavigationState state);
    QPointer<QWidget> page_;
};

// The settings of the signed-in app: back goes to the previous page, the logo home.
QWidget* signedInSettingsPage(QWidget* parent);

// The page for `state`, created under `parent`.
QWidget* buildSignedInPage(NavigationState state, QWidget* parent);

}  // namespace parlo
