/*
 * Provides custom-painted controls: a themed push button, tap wrappers around arbitrary child
 * widgets, a selectable pill chip and a tooltip wrapper. Button measures in sizeHint() and paints
 * in paintEvent() through the same leadingWidth() and contentStart(), so its icon or spinner and
 * label stay centred as one group. SimpleTappable reports its child's size as its own and turns
 * mouse and key input into tapped(). Tappable overrides the press hooks and layoutChild() to
 * shrink the child. Button's tooltip event goes to showTooltipAbove().
 */
#include "tamber_components/buttons.h"

#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tamber {

namespace {
// The height also sets the minimum width in sizeHint(), so an icon-only button is at least square.
constexpr int kButtonHeight = 36;
constexpr int kButtonRadius = 10;
constexpr int kIconSize = 18;
}  // namespace

void showTooltipAbove(QWidget* anchor, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(QToolTip::font());
    // Estimates the tooltip box width (text advance plus 12) so it can be centred. A 100 px text
    // gives 112, placed 56 px left of the anchor's centre.
    const int width = metrics.horizontalAdvance(text) + 12;
    const QPoint topCenter = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    // Lifts the tooltip one text line plus 18 px above the anchor's top edge.
    QToolTip::showText(QPoint(topCenter.x() - width / 2, topCenter.y() - metrics.height() - 18),
                       text, anchor);
}

Button::Button(Options options, QWidget* parent)
    : QAbstractButton(parent), type_(options.type), icon_(std::move(options.icon)) {
    setText(options.label);
    setToolTip(options.tooltip);
    // A disabled button shows its parent's cursor.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(uiFont(13, QFont::DemiBold));
}

void Button::setButtonType(ButtonType type) {
    type_ = type;
    update();
}

void Button::setIconName(const QString& icon) {
    icon_ = icon;
    updateGeometry();
    update();
}

QColor Button::iconColor() const {
    // Filled primary and destructive buttons always take white; the other types follow the theme's
    // brightness.
    if (type_ == ButtonType::primary || type_ == ButtonType::destructive ||
        brightnessOf(this) == Brightness::dark) {
        return Qt::white;
    }
    return Qt::black;
}

int Button::leadingWidth() const {
    // While loading, the spinner takes the icon's slot and its width counts even when there is no
    // icon.
    if (spinner_) {
        return spinner_->width();
    }
    return icon_.isEmpty() ? 0 : kIconSize;
}

int Button::contentStart() const {
    const int lead = leadingWidth();
    const int gap = lead && !text().isEmpty() ? 8 : 0;
    // Centres label, leading item and gap together. Width 200, text 80, icon 18 and gap 8 give
    // (200 − 106) / 2 = 47.
    return (width() - (QFontMetrics(font()).horizontalAdvance(text()) + lead + gap)) / 2;
}

QSize Button::sizeHint() const {
    const QFontMetrics metrics(font());
    // Adds 16 px padding per side. Text 60 with an icon gives 60 + 32 + 18 + 8 = 118; an empty
    // button is raised to 36.
    int width = metrics.horizontalAdvance(text()) + 32;
    if (const int lead = leadingWidth()) {
        width += lead + (text().isEmpty() ? 0 : 8);
    }
    return {std::max(width, kButtonHeight), kButtonHeight};
}

void Button::setLoading(bool loading, int indicatorSize) {
    // Repeated calls do nothing, so no second spinner is created and the saved focus state is not
    // overwritten.
    if (loading == isLoading()) {
        return;
    }
    if (loading) {
        // Saved before setEnabled(false), because disabling a focused widget takes its focus away.
        focusedBeforeLoading_ = hasFocus();
        spinner_ = new ProgressSpinner(this, indicatorSize);
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        spinner_->setColor(iconColor());
        spinner_->show();
    } else {
        delete spinner_;
        spinner_ = nullptr;
    }
    setEnabled(!loading);
    if (!loading && focusedBeforeLoading_) {
        // Runs after re-enabling, since a disabled widget cannot take focus.
        setFocus(Qt::OtherFocusReason);
    }
    // The leading width has just changed between icon and spinner, so position, size hint and
    // painting are all refreshed.
    placeSpinner();
    updateGeometry();
    update();
}

void Button::placeSpinner() {
    if (spinner_) {
        spinner_->move(contentStart(), (height() - spinner_->height()) / 2);
    }
}

void Button::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // Keeps the spinner at the recentred content start when the width changes.
    placeSpinner();
}

QSize Button::minimumSizeHint() const {
    // Layouts can't squeeze the button below the width its label needs.
    return sizeHint();
}

bool Button::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        showTooltipAbove(this, toolTip());
        // Consuming the event stops Qt from also showing its default tooltip at the cursor.
        return true;
    }
    return QAbstractButton::event(event);
}

void Button::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QColor textColor;
    QColor border = Qt::transparent;
    switch (type_) {
        case ButtonType::primary:
            fill = c.primary;
            textColor = c.onPrimary;
            break;
        case ButtonType::secondary:
            fill = c.secondary;
            textColor = c.text;
            break;
        case ButtonType::outline:
            fill = Qt::transparent;
            textColor = c.text;
            border = c.border;
            break;
        case ButtonType::destructive:
            fill = c.destructive;
            textColor = Qt::white;
            break;
    }
    // Outline buttons switch to the hover surface; filled ones lighten in a dark theme and darken
    // in a light one, more while pressed (125 against 112).
    if (isEnabled() && (underMouse() || isDown())) {
        if (type_ == ButtonType::outline) {
            fill = c.surfaceHover;
        } else {
            fill = brightnessOf(this) == Brightness::dark ? fill.lighter(isDown() ? 125 : 112)
                                                          : fill.darker(isDown() ? 118 : 108);
        }
    }
    if (!isEnabled()) {
        // Opacity applies to everything painted after it, so fill, icon and label all fade
        // together.
        painter.setOpacity(0.45);
    }
    // A half-pixel inset centres a 1 px border on whole pixels inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Only outline sets a visible border; the other types draw no stroke.
    painter.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, kButtonRadius, kButtonRadius);
    if (hasFocus() && isEnabled()) {
        painter.setBrush(Qt::NoBrush);
        QColor ring = c.primary;
        ring.setAlphaF(0.45);
        painter.setPen(QPen(ring, 2));
        // The focus ring sits 1 px inside the frame, with the radius reduced to match.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kButtonRadius - 1, kButtonRadius - 1);
    }

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int lead = leadingWidth();
    const int gap = lead && !text().isEmpty() ? 8 : 0;
    int x = contentStart();
    // The spinner is a child widget painted over this slot, so the icon is skipped while loading,
    // but x still moves past the slot.
    if (!spinner_ && lead) {
        painter.drawPixmap(
            x, (height() - kIconSize) / 2,
            iconPixmap(icon_, iconColor(), kIconSize, std::max<qreal>(2.0, devicePixelRatioF())));
    }
    x += lead + gap;
    painter.setPen(textColor);
    painter.setFont(font());
    // One pixel of slack beyond the measured advance.
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

SimpleTappable::SimpleTappable(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    // Mouse events pass through the child, so every press lands on this wrapper.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTappable(true);
}

void SimpleTappable::setTappable(bool tappable) {
    tappable_ = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An inert wrapper can't be reached with Tab.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QSize SimpleTappable::sizeHint() const {
    return child_->sizeHint();
}

QSize SimpleTappable::minimumSizeHint() const {
    return child_->minimumSizeHint();
}

bool SimpleTappable::hasHeightForWidth() const {
    return child_->hasHeightForWidth();
}

int SimpleTappable::heightForWidth(int width) const {
    return child_->heightForWidth(width);
}

void SimpleTappable::resizeEvent(QResizeEvent*) {
    // Virtual, so Tappable's scaled layout applies on each resize.
    layoutChild();
}

void SimpleTappable::layoutChild() {
    child_->setGeometry(rect());
}

void SimpleTappable::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or any press while not tappable, go to the base class unhandled.
    if (event->button() != Qt::LeftButton || !tappable_) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    pressStarted();
    update();
}

void SimpleTappable::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only after this wrapper saw the press.
    if (!pressed_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    pressEnded();
    update();
    // Releasing outside the bounds ends the press without emitting tapped().
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

void SimpleTappable::keyPressEvent(QKeyEvent* event) {
    // Keys emit at once and skip pressStarted(), so keyboard activation shows no press feedback.
    if (tappable_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                      event->key() == Qt::Key_Enter)) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimpleTappable::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SimpleTappable::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

Tappable::Tappable(QWidget* child, QWidget* parent) : SimpleTappable(child, parent) {
    // Restores full size after one second if no release arrives.
    releaseTimer_.setSingleShot(true);
    releaseTimer_.setInterval(1000);
    connect(&releaseTimer_, &QTimer::timeout, this, [this] { setScale(1.0); });
}

void Tappable::pressStarted() {
    if (scaleOnPress_) {
        setScale(0.8);
        releaseTimer_.start();
    }
}

void Tappable::pressEnded() {
    // Stopped so a pending timeout can't fire during a later press.
    releaseTimer_.stop();
    setScale(1.0);
}

void Tappable::setScale(qreal scale) {
    scale_ = scale;
    // The scale changes at once, with no animation.
    layoutChild();
}

void Tappable::layoutChild() {
    // A 100×40 widget at 0.8 gives an 80×32 child centred at offset (10, 4).
    const QSizeF size = QSizeF(rect().size()) * scale_;
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(rect()).center());
    child_->setGeometry(target.toRect());
}

TappableChip::TappableChip(Options options, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(options.icon)), selected_(options.selected) {
    setText(options.label);
    setFont(uiFont(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
}

void TappableChip::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize TappableChip::sizeHint() const {
    QFont bold = font();
    // Measured in the selected (DemiBold) weight, so selecting the chip never needs more width
    // than the hint gives.
    bold.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    // 28 covers the side padding; an icon adds 16 px plus a 6 px gap. A 50 px label gives 78, or
    // 100 with an icon.
    return {textWidth + (icon_.isEmpty() ? 28 : 28 + 16 + 6), 32};
}

void TappableChip::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = selected_ ? c.primary : (underMouse() ? c.surfaceHover : c.surface);
    if (selected_) {
        // A selected chip is tinted with the primary colour at 16 % alpha.
        fill.setAlphaF(0.16);
    }
    // The chosen chip stands out by a border twice as thick and a heavier label.
    const qreal borderWidth = selected_ ? 2 : 1;
    painter.setPen(QPen(selected_ ? c.primary : c.border, borderWidth));
    painter.setBrush(fill);
    // Insetting by half the pen width keeps the stroke inside the widget.
    const qreal inset = borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // A radius of half the height gives fully round ends.
    painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    const QColor foreground = selected_ ? c.primary : c.text;
    int x = 14;
    if (!icon_.isEmpty()) {
        painter.drawPixmap(x, (height() - 16) / 2, iconPixmap(icon_, foreground, 16));
        x += 22;
    }
    painter.setPen(foreground);
    QFont labelFont = font();
    labelFont.setWeight(selected_ ? QFont::DemiBold : font().weight());
    painter.setFont(labelFont);
    painter.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

OptionalTooltip::OptionalTooltip(QWidget* child, const QString& message, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // With zero margins the wrapper's size follows the child's, and the layout makes the child its
    // own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Given an empty message, the wrapper sets no tooltip and only holds the child.
    if (!message.isEmpty()) {
        setToolTip(message);
    }
}

}  // namespace tamber
