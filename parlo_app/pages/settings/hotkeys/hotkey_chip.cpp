/*
 * Draws a key combination as text on a rounded, bordered chip with a small edit icon to its right;
 * setHotkey only replaces the label's text, and the frame is painted by hand from the theme
 * colours.
 */
#include "parlo_app/pages/settings/hotkeys/hotkey_chip.h"

#include "parlo_app/utils/hotkeys.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace parlo {

HotkeyChip::HotkeyChip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hotkeyChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 8, 4);
    row->setSpacing(6);
    text_ = tamber::plainTextLabel({}, this);
    text_->setObjectName(QStringLiteral("hotkeyChipText"));
    text_->setFont(tamber::uiFont(12, QFont::Bold));
    row->addWidget(text_);
    auto* edit = new tamber::SymbolIcon(QStringLiteral("edit"), 14, this);
    tamber::makeSecondaryText(edit);
    row->addWidget(edit);
}

void HotkeyChip::setHotkey(const QList<LogicalKey>& keys) {
    text_->setText(parseHotkey(keys));
}

void HotkeyChip::paintEvent(QPaintEvent*) {
    const tamber::TamberColors& c = tamber::colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.background);
    // Shrinking the rect by half a pixel puts the 1-pixel border on pixel centres, so the whole
    // stroke stays inside the widget instead of being clipped at its edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace parlo
