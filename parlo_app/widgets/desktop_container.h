#pragma once

#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/page.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace parlo {

// A page in the window: the window header above the kit's page frame.
class DesktopContainer : public QWidget {
public:
    struct Options {
        QString title;
        std::vector<QWidget*> actions;
        std::function<void()> backAction;
        std::function<void()> settingsAction;
        std::function<void()> homeAction;
        std::vector<QWidget*> body;
    };
    explicit DesktopContainer(Options options, QWidget* parent = nullptr);
    DesktopHeader* header() const { return header_; }
    tamber::PageContainer* page() const { return page_; }

private:
    DesktopHeader* header_;
    tamber::PageContainer* page_;
};

// The frame of the e-mail sign-in and sign-up pages. `showSettings` and `showOverview` switch
// the signed-out navigation to its settings and overview states.
class LoginDesktopContainer : public DesktopContainer {
public:
    LoginDesktopContainer(const QString& title, std::function<void()> back,
                          std::vector<QWidget*> body, std::function<void()> showSettings,
                          std::function<void()> showOverview, QWidget* parent = nullptr);
};

}  // namespace parlo
