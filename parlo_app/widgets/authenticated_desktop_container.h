#pragma once

#include "parlo_app/blocs/navigation/navigation_state.h"
#include "tamber_components/page.h"

#include <QWidget>

#include <vector>

namespace parlo {

class AuthenticatedDesktopHeader;

// The signed-in window header wired to the navigation and the user's name.
AuthenticatedDesktopHeader* signedInHeader(NavigationState shownState, QWidget* parent);

// A signed-in page: the signed-in header above the kit's page frame, and an optional footer. Its
// back action goes back in the navigation unless `customBack` is set, in which case it only emits
// backRequested(). Build it inside the signed-in app's providers (pass its parent).
class AuthenticatedDesktopContainer : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title = {};
        std::vector<QWidget*> actions = {};
        NavigationState state = NavigationState::home;
        bool customBack = false;
        std::vector<QWidget*> body = {};
        bool reverse = false;       // the body is drawn from the bottom (see PageContainer)
        QWidget* footer = nullptr;  // stays below the scrolling body
    };
    AuthenticatedDesktopContainer(Options options, QWidget* parent);

    AuthenticatedDesktopHeader* header() const { return header_; }
    tamber::PageContainer* page() const { return page_; }

Q_SIGNALS:
    void backRequested();

private:
    AuthenticatedDesktopHeader* header_;
    tamber::PageContainer* page_;
};

}  // namespace parlo
