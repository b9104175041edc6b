#pragma once

#include "tamber_components/buttons.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace parlo {

// A square header button: 16 px icon, rounded corners, tooltip. Without an action it is drawn
// fully opaque and does nothing; with one, at 70 % opacity.
class HeaderTappable : public tamber::SimpleTappable {
public:
    HeaderTappable(const QString& icon, const QString& tooltip, std::function<void()> action,
                   QWidget* parent = nullptr);
    // A button as wide as its content (icon and text).
    HeaderTappable(const QString& icon, const QString& text, const QString& tooltip,
                   std::function<void()> action, QWidget* parent = nullptr);
    qreal contentOpacity() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QColor appliedColor_;
};

// The window header that replaces the system title bar: logo and name (the way home when a
// home action is given), a content row, settings, minimise and close. Dragging anywhere on
// it moves the window.
class DesktopHeader : public QWidget {
    Q_OBJECT
public:
    DesktopHeader(QWidget* content = nullptr, std::function<void()> settingsAction = {},
                  std::function<void()> homeAction = {}, QWidget* parent = nullptr);

    QWidget* homeControl() const { return home_; }
    QWidget* settingsControl() const { return settings_; }
    QWidget* minimizeControl() const { return minimize_; }
    QWidget* closeControl() const { return close_; }
    QWidget* contentArea() const { return contentArea_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void watch(QWidget* widget);
    tamber::SimpleTappable* home_;
    QWidget* settings_ = nullptr;
    QWidget* minimize_;
    QWidget* close_;
    QWidget* contentArea_;
    std::optional<QPoint> pressPosition_;
    bool dragStarted_ = false;
};

// The signed-in window header, built from callbacks and the user's name.
class AuthenticatedDesktopHeader : public DesktopHeader {
public:
    struct Actions {
        std::function<void()> home;
        std::function<void()> settings;
        std::function<void()> feedback;  // the caller decides between going back and opening
        std::function<void()> account;
    };
    // `userName` holds the signed-in user's name, or nothing while not loaded ("???").
    AuthenticatedDesktopHeader(Actions actions,
                               const tamber::DataSubject<std::optional<QString>>& userName,
                               QWidget* parent = nullptr);
    HeaderTappable* accountButton() const { return account_; }
    HeaderTappable* feedbackButton() const { return feedback_; }

private:
    HeaderTappable* feedback_;
    HeaderTappable* account_;
};

}  // namespace parlo
