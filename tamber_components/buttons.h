#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tamber {

class ProgressSpinner;

enum class ButtonType { primary, secondary, outline, destructive };

// A rounded push button; emits clicked(). A tooltip appears above it.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString label = {};
        QString icon = {};
        ButtonType type = ButtonType::primary;
        QString tooltip = {};
    };
    explicit Button(Options options, QWidget* parent = nullptr);

    void setButtonType(ButtonType type);
    void setIconName(const QString& icon);
    ButtonType buttonType() const { return type_; }
    QString iconName() const { return icon_; }
    // The colour the icon is drawn in with the current type and theme.
    QColor iconColor() const;
    // While loading the button shows a progress indicator of `indicatorSize` in place of its
    // icon and takes no clicks. A button that had the focus gets it back afterwards, so that
    // keyboard users stay where they were.
    void setLoading(bool loading, int indicatorSize = 24);
    bool isLoading() const { return spinner_ != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int leadingWidth() const;
    int contentStart() const;
    void placeSpinner();

    ButtonType type_;
    QString icon_;
    ProgressSpinner* spinner_ = nullptr;  // a child, present while loading
    bool focusedBeforeLoading_ = false;
};

// Makes a child tappable: click cursor, focus with Tab, activation with Space or Enter, each
// emitting tapped(). With setTappable(false) it ignores input and looks inert.
class SimpleTappable : public QWidget {
    Q_OBJECT
public:
    explicit SimpleTappable(QWidget* child, QWidget* parent = nullptr);

    void setTappable(bool tappable);
    bool isTappable() const { return tappable_; }
    QWidget* child() const { return child_; }

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A child with wrapping text is as tall as its text needs at the width it gets.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    virtual void pressStarted() {}
    virtual void pressEnded() {}
    virtual void layoutChild();
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

    QWidget* child_;

private:
    bool tappable_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
};

// SimpleTappable with optional press feedback: the child shrinks to 0.8 while pressed and
// returns to full size on release, or one second after the press began.
class Tappable : public SimpleTappable {
    Q_OBJECT
public:
    explicit Tappable(QWidget* child, QWidget* parent = nullptr);
    void setScaleOnPress(bool scale) { scaleOnPress_ = scale; }
    qreal currentScale() const { return scale_; }

protected:
    void pressStarted() override;
    void pressEnded() override;
    void layoutChild() override;

private:
    void setScale(qreal scale);
    bool scaleOnPress_ = false;
    qreal scale_ = 1.0;
    QTimer releaseTimer_;
};

// A rounded selectable chip with an icon and a label; emits clicked().
class TappableChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString label = {};
        QString icon = {};
        bool selected = false;
    };
    explicit TappableChip(Options options, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    bool selected_;
};

// Wraps a child in a tooltip only when a message is given.
class OptionalTooltip : public QWidget {
public:
    OptionalTooltip(QWidget* child, const QString& message, QWidget* parent = nullptr);
};

// Shows `text` as a tooltip above `anchor` (used by buttons whose tooltip sits above them).
void showTooltipAbove(QWidget* anchor, const QString& text);

}  // namespace tamber
