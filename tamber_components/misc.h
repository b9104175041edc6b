#pragma once

#include "tamber_utils/reactive/data_subject.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tamber {

// A label that shows its text as it is. QLabel guesses rich text from a leading tag, and kit
// labels show data (server messages, transcripts, names) that must never render as markup.
QLabel* plainTextLabel(const QString& text, QWidget* parent);

// An indeterminate circular progress indicator.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(QWidget* parent = nullptr, int size = 28);
    // Draws in `color` instead of the theme's primary colour (e.g. on a primary button).
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
    QColor color_;
};

// Shows content above and below its child while the pointer is over the child or over the
// shown content; the content goes 10 ms after the pointer has left all of them.
class HoverPopup2 : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    HoverPopup2(QWidget* child, Builder above, Builder below = {}, QWidget* parent = nullptr);
    ~HoverPopup2() override;

    bool isShowingPopup() const { return above_ || below_; }
    QWidget* abovePopup() const { return above_; }
    QWidget* belowPopup() const { return below_; }
    // Where the content below lines up with the child: centred (default), left or right.
    void setBelowAlignment(Qt::Alignment alignment) { belowAlignment_ = alignment; }
    // Removes the shown content now, e.g. before one of its actions runs.
    void hidePopups() { removePopups(); }

Q_SIGNALS:
    // The content appeared (true) or went (false).
    void popupsShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPopups();
    void removePopups();
    void pointerLeft();

    QWidget* child_;
    Builder aboveBuilder_;
    Builder belowBuilder_;
    QPointer<QWidget> above_;
    QPointer<QWidget> below_;
    QTimer removeTimer_;
    Qt::Alignment belowAlignment_ = Qt::AlignHCenter;
};

struct PackageInfo {
    QString version;
    QString buildNumber;
};

// "Version: 1.2.3 (45)" and a line break; empty until the package information is known.
QString appVersionText(const std::optional<PackageInfo>& info);

class AppVersionText : public QLabel {
public:
    AppVersionText(const DataSubject<std::optional<PackageInfo>>& info, QWidget* parent = nullptr);
};

// Rendered Markdown at text scale 1.2; a link with a target opens through QDesktopServices
// (the system browser unless a URL handler is set). Links take the theme's link colour.
class MarkdownText : public QLabel {
public:
    explicit MarkdownText(const QString& markdown, QWidget* parent = nullptr);
    static void openLink(const QString& link);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Qt's Markdown reader colours links with the application palette, not this widget's:
    // the text is converted here with the widget's link colour instead.
    void render();

    QString markdown_;
};

// A gradient card whose look follows two states (hovered, pressed), both starting false.
class TamberGradientCard : public QWidget {
public:
    explicit TamberGradientCard(QWidget* child = nullptr, QWidget* parent = nullptr);
    DataSubject<bool>& hovered() { return *hovered_; }
    DataSubject<bool>& pressed() { return *pressed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<DataSubject<bool>> hovered_;
    std::unique_ptr<DataSubject<bool>> pressed_;
};

}  // namespace tamber
