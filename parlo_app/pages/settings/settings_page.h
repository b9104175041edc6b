#pragma once

#include "tamber_components/modals.h"
#include "tamber_components/page.h"

#include <QWidget>

namespace parlo {

class DesktopContainer;

// The settings of the signed-in and the signed-out app. The page's back control emits
// backRequested() and the header logo homeRequested(); the app that shows the page decides
// where they lead.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        tamber::WidgetBuilder accountSection = {};  // first section, when given
        tamber::WidgetBuilder privacySection = {};  // after "Diktieren", when given
        bool signedIn = false;                      // shows section "Diktieren"
    };
    explicit SettingsPage(Options options, QWidget* parent);
    DesktopContainer* frame() const { return frame_; }

Q_SIGNALS:
    void backRequested();
    void homeRequested();

private:
    DesktopContainer* frame_;
};

}  // namespace parlo
