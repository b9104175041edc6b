#pragma once

#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/page.h"

#include <QWidget>

#include <vector>

namespace parlo {

// A page in the window: the window header above the kit's page frame.
class DesktopContainer : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title = {};
        std::vector<QWidget*> actions = {};
        bool back = false;      // emits backRequested()
        bool settings = false;  // emits settingsRequested()
        bool home = false;      // emits homeRequested()
        std::vector<QWidget*> body = {};
    };
    explicit DesktopContainer(Options options, QWidget* parent = nullptr);
    DesktopHeader* header() const { return header_; }
    tamber::PageContainer* page() const { return page_; }

Q_SIGNALS:
    void backRequested();
    void settingsRequested();
    void homeRequested();

private:
    DesktopHeader* header_;
    tamber::PageContainer* page_;
};

// The frame of the e-mail sign-in and sign-up pages. settingsRequested() and homeRequested()
// switch the signed-out navigation to its settings and overview states.
class LoginDesktopContainer : public DesktopContainer {
public:
    LoginDesktopContainer(const QString& title, std::vector<QWidget*> body,
                          QWidget* parent = nullptr);
};

}  // namespace parlo
