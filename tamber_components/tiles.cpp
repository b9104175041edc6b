/*
 * Draws grouped setting rows. Each Tile is a tappable row whose inner widget holds the leading
 * widget, title, subtitle, trailing widget and arrow. All of these are transparent to the mouse,
 * so the tile itself gets hover and press. Each tile paints its own background, shaped by its
 * TilePosition. TileCard stacks tiles without spacing, assigns their positions from their order
 * and draws the outline, while TileGradientCard paints a gradient rim instead. Switch only draws a
 * state, and SwitchTile turns taps into a toggled signal carrying the requested value.
 */
#include "tamber_components/tiles.h"

#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tamber {

namespace {
constexpr qreal kTileRadius = 12;

// Only the outer corners of a group are rounded: an edge meant to be square is pushed kTileRadius
// beyond the rect and then clipped away. For a 40px-high middle tile, the rounded rect spans -12
// to 52 and the clip leaves a plain rectangle.
QPainterPath tilePath(const QRectF& r, TilePosition position) {
    const bool roundTop = position == TilePosition::single || position == TilePosition::first;
    const bool roundBottom = position == TilePosition::single || position == TilePosition::last;
    QPainterPath path;
    path.addRoundedRect(
        r.adjusted(0, roundTop ? 0 : -kTileRadius, 0, roundBottom ? 0 : kTileRadius), kTileRadius,
        kTileRadius);
    QPainterPath clip;
    clip.addRect(r);
    return path.intersected(clip);
}
}  // namespace

TileArrowIndicator::TileArrowIndicator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new SymbolIcon(QStringLiteral("chevron_right"), 20, this);
    makeSecondaryText(icon);
    layout->addWidget(icon);
}

Tile::Tile(Options options, QWidget* parent)
    : SimpleTappable(new QWidget, parent), position_(options.position) {
    // A disabled tile never becomes tappable, even when the options ask for it.
    setTappable(options.tappable && options.enabled);
    setObjectName(QStringLiteral("tile"));
    child_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* row = new QHBoxLayout(child_);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(12);
    // Leading and trailing widgets are reparented into the row before the loop below, so they too
    // stop taking mouse events.
    if (options.leading) {
        options.leading->setParent(child_);
        row->addWidget(options.leading, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = plainTextLabel(options.title, child_);
    title->setObjectName(QStringLiteral("tileTitle"));
    title->setFont(uiFont(14, QFont::Medium));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (!options.subtitle.isEmpty()) {
        auto* subtitle = plainTextLabel(options.subtitle, child_);
        subtitle->setObjectName(QStringLiteral("tileSubtitle"));
        subtitle->setFont(uiFont(12));
        subtitle->setWordWrap(true);
        makeSecondaryText(subtitle);
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    if (options.trailing) {
        options.trailing->setParent(child_);
        row->addWidget(options.trailing, 0, Qt::AlignVCenter);
    }
    if (options.showArrow) {
        row->addWidget(new TileArrowIndicator(child_), 0, Qt::AlignVCenter);
    }
    // Every descendant passes the mouse through to the tile, which keeps hover and tap handling in
    // one place.
    for (QWidget* w : child_->findChildren<QWidget*>()) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(options.enabled);
    setMinimumHeight(52);
}

QLabel* Tile::trailingText(const QString& text, QWidget* parent) {
    auto* label = plainTextLabel(text, parent);
    label->setFont(uiFont(15, QFont::Bold));
    return label;
}

void Tile::setPosition(TilePosition position) {
    position_ = position;
    update();
}

void Tile::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.surface;
    // Only enabled, tappable tiles show the hover fill.
    if (isEnabled() && isTappable() && (hovered() || pressed())) {
        fill = c.surfaceHover;
    }
    // The opacity applies only to this painter's background, divider and ring; child widgets paint
    // themselves.
    if (!isEnabled()) {
        painter.setOpacity(0.55);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(tilePath(QRectF(rect()), position_));
    // First and middle tiles draw a divider along the bottom, starting at x 14 to match the left
    // content margin. The 0.5 offset keeps the 1px line on one pixel row.
    if (position_ == TilePosition::first || position_ == TilePosition::middle) {
        painter.setPen(QPen(c.border, 1));
        painter.drawLine(QPointF(14, height() - 0.5), QPointF(width(), height() - 0.5));
    }
    if (hasFocus()) {
        QColor ring = c.primary;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The 1px inset keeps the 2px focus pen within the tile.
        painter.drawPath(tilePath(QRectF(rect()).adjusted(1, 1, -1, -1), position_));
    }
}

Switch::Switch(bool value, QWidget* parent) : QWidget(parent), value_(value) {
    setObjectName(QStringLiteral("switch"));
    setFixedSize(40, 24);
    // The tile around it takes the taps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Switch::setValue(bool value) {
    value_ = value;
    update();
}

void Switch::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(value_ ? c.primary : c.border);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setBrush(Qt::white);
    // At the fixed 40×24 size the knob is 18px wide, placed at x 3 when off and x 19 when on.
    const qreal knob = height() - 6;
    const qreal x = value_ ? width() - knob - 3 : 3;
    painter.drawEllipse(QRectF(x, 3, knob, knob));
}

SwitchTile::SwitchTile(Options options, QWidget* parent)
    : Tile({.title = options.title,
            .subtitle = options.subtitle,
            .trailing = new Switch(options.value),
            .enabled = options.enabled,
            .position = options.position},
           parent),
      switch_(findChild<Switch*>()) {
    // The tile does not flip the switch itself: it asks for the opposite of the shown value and
    // leaves setValue to the receiver.
    connect(this, &SimpleTappable::tapped, this, [this] { Q_EMIT toggled(!switch_->value()); });
}

TileCard::TileCard(const QList<Tile*>& tiles, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < tiles.size(); ++i) {
        Tile* tile = tiles[i];
        tile->setParent(this);
        // Three tiles become first, middle and last, and a lone tile becomes single.
        tile->setPosition(tiles.size() == 1       ? TilePosition::single
                          : i == 0                ? TilePosition::first
                          : i == tiles.size() - 1 ? TilePosition::last
                                                  : TilePosition::middle);
        layout->addWidget(tile);
    }
}

void TileCard::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1px outline fully inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius,
                            kTileRadius);
}

TileGradientCard::TileGradientCard(const QList<Tile*>& tiles, QWidget* parent)
    : TileCard(tiles, parent) {
    // The 2px margin leaves the gradient showing as a rim around the tiles.
    setContentsMargins(2, 2, 2, 2);
}

void TileGradientCard::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, c.primary);
    gradient.setColorAt(1, QColor(0x8E, 0x5B, 0xF6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // The radius grows by the 2px margin so the rim's curve follows the tiles' corners. TileCard's
    // outline is not drawn here.
    painter.drawRoundedRect(QRectF(rect()), kTileRadius + 2, kTileRadius + 2);
}

}  // namespace tamber
