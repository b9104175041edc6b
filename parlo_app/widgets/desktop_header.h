#pragma once

#include "tamber_components/buttons.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;

namespace parlo {

// A square header button: 16 px icon, rounded corners, tooltip. Tappable it is drawn at 70 %
// opacity; not tappable, fully opaque.
class HeaderTappable : public tamber::SimpleTappable {
public:
    HeaderTappable(const QString& icon, const QString& tooltip, QWidget* parent = nullptr);
    // A button as wide as its content (icon and text).
    HeaderTappable(const QString& icon, const QString& text, const QString& tooltip,
                   QWidget* parent = nullptr);
    qreal contentOpacity() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QColor appliedColor_;
};

// The window header that replaces the system title bar: logo and name (optionally the way
// home), a content row, settings (optional), minimise and close. Dragging anywhere on it moves
// the window.
class DesktopHeader : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget* content = nullptr;
        bool settings = false;  // shows the settings control, which emits settingsRequested()
        bool home = false;      // the logo and name emit homeRequested()
    };
    DesktopHeader() : DesktopHeader(Options{}) {}
    explicit DesktopHeader(Options options, QWidget* parent = nullptr);

    QWidget* homeControl() const { return home_; }
    QWidget* settingsControl() const { return settings_; }
    QWidget* minimizeControl() const { return minimize_; }
    QWidget* closeControl() const { return close_; }
    QWidget* contentArea() const { return contentArea_; }

Q_SIGNALS:
    void settingsRequested();
    void homeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tamber::SimpleTappable* home_;
    HeaderTappable* settings_ = nullptr;
    HeaderTappable* minimize_;
    HeaderTappable* close_;
    QWidget* contentArea_;
};

// The signed-in window header: home, settings, feedback and the user's account.
class AuthenticatedDesktopHeader : public DesktopHeader {
    Q_OBJECT
public:
    // Shows "???" as the user's name until setUserName() gives one.
    explicit AuthenticatedDesktopHeader(QWidget* parent = nullptr);
    void setUserName(const std::optional<QString>& name);
    HeaderTappable* accountButton() const { return account_; }
    HeaderTappable* feedbackButton() const { return feedback_; }

Q_SIGNALS:
    // The receiver decides between going back and opening the feedback page.
    void feedbackRequested();
    void accountRequested();

private:
    HeaderTappable* feedback_;
    HeaderTappable* account_;
};

}  // namespace parlo
