/*
 * Implements a three-segment theme switch: a SegmentFrame draws the rounded border and background,
 * and three checkable ToggleSegment buttons sit side by side inside it. kOrder maps each button
 * index to its mode, and buttons_, the object names and the click handlers all use that same
 * index. mode_ holds the stored mode and decides which segment is checked. A click never changes
 * mode_; it only emits modeChosen, so the checked segment changes only when setMode is called.
 */
#include "parlo_app/pages/settings/theme_mode_toggle.h"

#include "tamber_components/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace parlo {

namespace {

// Index i of buttons_ shows mode kOrder[i]. The constructor, setMode and button() all rely on this
// order: light, dark, system.
constexpr std::array<AppThemeMode, 3> kOrder{AppThemeMode::light, AppThemeMode::dark,
                                             AppThemeMode::system};

// One segment of the group: an icon or a short text on a rounded background that is filled
// while selected.
class ToggleSegment : public QAbstractButton {
public:
    // An empty `icon` makes a text segment. Otherwise the icon is painted and any text is not.
    // StrongFocus lets the segment take focus by both tab and click.
    ToggleSegment(QString icon, const QString& text, QWidget* parent)
        : QAbstractButton(parent), icon_(std::move(icon)) {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // A text segment is as wide as its text in the painted font plus 20, so a text 80 wide gives
    // 100 by 30. An icon segment is a fixed 36 by 30.
    QSize sizeHint() const override {
        if (icon_.isEmpty()) {
            return {
                QFontMetrics(tamber::uiFont(13, QFont::DemiBold)).horizontalAdvance(text()) + 20,
                30};
        }
        return {36, 30};
    }

protected:
    // Drawn in layers, bottom to top. A checked segment gets a primary fill; an unchecked one
    // under the mouse gets the hover fill. A focused segment gets a half-transparent primary ring.
    // On top come the text or icon, in onPrimary over the fill and in the text colour otherwise.
    // The area is inset by 2 so the ring's 2-pixel pen stays inside the widget.
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.primary);
            painter.drawRoundedRect(area, 7, 7);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.surfaceHover);
            painter.drawRoundedRect(area, 7, 7);
        }
        if (hasFocus()) {
            QColor ring = c.primary;
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(area, 7, 7);
        }
        const QColor ink = isChecked() ? c.onPrimary : c.text;
        if (icon_.isEmpty()) {
            painter.setPen(ink);
            painter.setFont(tamber::uiFont(13, QFont::DemiBold));
            painter.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        // The pixmap is requested at the device pixel ratio, and dividing its size by that ratio
        // gives the logical size used for centring. For example, a 36 by 36 pixmap at ratio 2 is
        // centred as 18 by 18.
        const QPixmap pixmap = tamber::iconPixmap(icon_, ink, 18, devicePixelRatioF());
        const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                           pixmap);
    }

    // The hover fill depends on underMouse(), so update() is called here to repaint it when the
    // pointer enters.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    // Same as on enter: repaint so the hover fill goes away.
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString icon_;
};

// The frame around the segments.
class SegmentFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The half-pixel inset puts the 1-pixel border on pixel centres, so with antialiasing it is
    // drawn crisp and stays inside the widget.
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(c.border, 1));
        painter.setBrush(c.background);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

}  // namespace

ThemeModeToggle::ThemeModeToggle(AppThemeMode mode, QWidget* parent)
    : QWidget(parent), mode_(mode) {
    setObjectName(QStringLiteral("themeModeToggle"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new SegmentFrame(this);
    outer->addWidget(frame);
    // Margins of 1 keep the segments inside the frame's 1-pixel border, and spacing 0 joins the
    // segments to each other.
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    buttons_ = {new ToggleSegment(QStringLiteral("light_mode"), {}, frame),
                new ToggleSegment(QStringLiteral("dark_mode"), {}, frame),
                new ToggleSegment({}, QStringLiteral("System"), frame)};
    const std::array<QString, 3> names{QStringLiteral("themeLight"), QStringLiteral("themeDark"),
                                       QStringLiteral("themeSystem")};
    for (size_t i = 0; i < kOrder.size(); ++i) {
        QAbstractButton* button = buttons_[i];
        button->setObjectName(names[i]);
        row->addWidget(button);
        const AppThemeMode value = kOrder[i];
        // The selection shows the stored mode; a press only asks for it.
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            // A click toggles a checkable button itself. setMode(mode_) puts the check marks back
            // on the stored mode. modeChosen is emitted only for a different mode, so clicking the
            // selected segment changes nothing.
            setMode(mode_);
            if (value != mode_) {
                Q_EMIT modeChosen(value);
            }
        });
    }
    // Sets the initial check state; mode_ was already set in the initializer.
    setMode(mode);
}

// Checks the button whose kOrder entry equals `mode` and unchecks the others. Only clicked is
// connected to the handler, so this never emits modeChosen.
void ThemeModeToggle::setMode(AppThemeMode mode) {
    mode_ = mode;
    for (size_t i = 0; i < kOrder.size(); ++i) {
        buttons_[i]->setChecked(kOrder[i] == mode);
    }
}

// Returns the segment of `mode`, or nullptr for a value not in kOrder.
QAbstractButton* ThemeModeToggle::button(AppThemeMode mode) const {
    for (size_t i = 0; i < kOrder.size(); ++i) {
        if (kOrder[i] == mode) {
            return buttons_[i];
        }
    }
    return nullptr;
}

}  // namespace parlo
