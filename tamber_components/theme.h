#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace tamber {

enum class Brightness { light, dark };

// The colours of one theme. Widgets read them at paint time, so a theme switch only needs
// applyTheme() on the root and a repaint.
struct TamberColors {
    QColor background;     // window and page background
    QColor surface;        // cards, tiles, fields
    QColor surfaceRaised;  // dialogs, toasts, sheets
    QColor surfaceHover;
    QColor border;
    QColor text;
    QColor textSecondary;
    QColor primary;
    QColor onPrimary;
    QColor secondary;  // secondary button fill
    QColor destructive;
    QColor success;
    QColor info;
    QColor warning;
    QColor error;
    QColor barrier;  // dimmed backdrop behind modals
    QColor bar;      // header bar colour

    static const TamberColors& forBrightness(Brightness brightness);
};

// Starts adding the kit's fonts on another thread, so that initializeComponents() finds them
// ready. Optional; needs the application object.
void prepareComponentFonts();
// Loads the kit's font and style; call once after the QApplication exists, before building
// widgets.
void initializeComponents();

// The brightness set by the nearest themed ancestor (light when none is).
Brightness brightnessOf(const QWidget* widget);
const TamberColors& colorsOf(const QWidget* widget);

// Picks a value by the brightness that applies to `widget`.
template <typename T>
T onBrightness(const QWidget* widget, T light, T dark) {
    return brightnessOf(widget) == Brightness::dark ? dark : light;
}

// Themes `root` and everything beneath it.
void applyTheme(QWidget* root, Brightness brightness);
QPalette paletteFor(Brightness brightness);

// The kit's UI font at a pixel size and weight.
QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// A named icon of the kit's set (e.g. "close"), tinted, at `size` logical pixels.
QPixmap iconPixmap(const QString& name, const QColor& color, int size,
                   qreal devicePixelRatio = 2.0);

// A fixed-size widget drawing a named icon. Without an explicit colour it follows the text
// colour of the theme.
class SymbolIcon : public QWidget {
    Q_OBJECT

public:
    SymbolIcon(QString name, int size, QWidget* parent = nullptr);
    void setName(const QString& name);
    void setColor(const QColor& color);
    QString name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int size_;
    QColor color_;
};

// A frameless scroll area with a slim, theme-neutral scroll bar.
void styleScrollArea(QScrollArea* area);

// Secondary (lighter) text for a label, following the theme.
void makeSecondaryText(QWidget* label);

}  // namespace tamber
