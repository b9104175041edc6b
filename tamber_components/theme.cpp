/*
 * Holds the kit's two colour sets and the functions that hand them to widgets. A theme is a
 * dynamic property on a root widget plus a palette built from the matching colour set. Widgets
 * find their theme by walking up their parents to the nearest property, so they read colours at
 * paint time instead of storing them. Fonts are registered on a worker thread started by
 * prepareComponentFonts and collected by initializeComponents, which then sets the style and the
 * application font that uiFont copies. Icons are rendered from SVG resources, tinted, and kept in
 * QPixmapCache under a key built from every input.
 */
#include "tamber_components/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <future>

namespace tamber {

namespace {
// applyTheme stores 1 here for dark and 0 for light, and brightnessOf reads it back.
const char* const kBrightnessProperty = "tamberBrightness";

TamberColors makeLight() {
    TamberColors c;
    c.background = QColor(0xFF, 0xFF, 0xFF);
    c.surface = QColor(0xF4, 0xF5, 0xF7);
    c.surfaceRaised = QColor(0xFF, 0xFF, 0xFF);
    c.surfaceHover = QColor(0xEA, 0xEC, 0xF0);
    c.border = QColor(0xE1, 0xE4, 0xE9);
    c.text = QColor(0x17, 0x19, 0x1E);
    c.textSecondary = QColor(0x5F, 0x66, 0x73);
    c.primary = QColor(0x3D, 0x5A, 0xFE);
    c.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    c.secondary = QColor(0xE8, 0xEB, 0xF2);
    c.destructive = QColor(0xD9, 0x2D, 0x20);
    c.success = QColor(0x12, 0xA1, 0x5E);
    c.info = QColor(0x2E, 0x86, 0xF0);
    c.warning = QColor(0xE8, 0x84, 0x0C);
    c.error = QColor(0xE5, 0x3E, 0x33);
    c.barrier = QColor(0x10, 0x12, 0x18, 0x66);
    c.bar = QColor(0xF7, 0xF8, 0xFA);
    return c;
}

TamberColors makeDark() {
    TamberColors c;
    c.background = QColor(0x12, 0x13, 0x16);
    c.surface = QColor(0x1D, 0x1F, 0x24);
    c.surfaceRaised = QColor(0x24, 0x26, 0x2C);
    c.surfaceHover = QColor(0x2B, 0x2E, 0x35);
    c.border = QColor(0x32, 0x35, 0x3D);
    c.text = QColor(0xF1, 0xF2, 0xF4);
    c.textSecondary = QColor(0xA0, 0xA6, 0xB1);
    c.primary = QColor(0x6B, 0x83, 0xFF);
    c.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    c.secondary = QColor(0x2C, 0x2F, 0x37);
    c.destructive = QColor(0xE5, 0x48, 0x3C);
    c.success = QColor(0x32, 0xC3, 0x7E);
    c.info = QColor(0x4D, 0x9C, 0xF8);
    c.warning = QColor(0xF5, 0x9E, 0x2F);
    c.error = QColor(0xF0, 0x5A, 0x4F);
    c.barrier = QColor(0x00, 0x00, 0x00, 0x8C);
    c.bar = QColor(0x12, 0x13, 0x16);
    return c;
}
}  // namespace

// Both sets are built once, on the first call, and live for the whole program, so callers may keep
// the returned reference.
const TamberColors& TamberColors::forBrightness(Brightness brightness) {
    static const TamberColors light = makeLight();
    static const TamberColors dark = makeDark();
    return brightness == Brightness::dark ? dark : light;
}

namespace {

// Adds the kit's faces to the font database; the family name, empty when none could be added.
QString registerFonts() {
    // Loads four faces from the resource file system and skips any that fails (id < 0). The family
    // comes from the first face that loads, so one good face is enough.
    QString family;
    for (const char* file : {"Inter-Regular", "Inter-Medium", "Inter-SemiBold", "Inter-Bold"}) {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/tamber_components/fonts/%1.otf").arg(QLatin1String(file)));
        if (id >= 0 && family.isEmpty()) {
            family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
    }
    return family;
}

std::future<QString>& fontsBeingAdded() {
    static std::future<QString> adding;
    return adding;
}

}  // namespace

void prepareComponentFonts() {
    std::future<QString>& adding = fontsBeingAdded();
    // A valid future means a load is running or its result is still unclaimed; a new load starts
    // only when neither is true.
    if (!adding.valid()) {
        // Parsing the faces takes tens of milliseconds; the font database may be filled from
        // any thread, but not after the application is gone.
        adding = std::async(std::launch::async, registerFonts);
        // At shutdown, waits for a load that was never collected. Once initializeComponents has
        // called get(), the future is invalid and this returns at once.
        qAddPostRoutine([] {
            if (fontsBeingAdded().valid()) {
                fontsBeingAdded().wait();
            }
        });
    }
}

void initializeComponents() {
    // The static flag makes repeated calls return without touching the style or font again.
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    prepareComponentFonts();
    // get() blocks until the worker ends and leaves the future invalid. It works whether or not
    // prepareComponentFonts was called earlier.
    const QString family = fontsBeingAdded().get();
    // Only a QApplication has a style and application font. Under a bare QCoreApplication the
    // fonts are registered but nothing else changes.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // One look on every platform; the kit paints most of it itself anyway.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
        }
        // When no face loaded, the current application font is kept and only its size and hinting
        // change.
        QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
        font.setPixelSize(13);
        font.setHintingPreference(QFont::PreferNoHinting);
        QApplication::setFont(font);
    }
}

Brightness brightnessOf(const QWidget* widget) {
    // Walks from the widget up through its parents, and the first widget carrying the property
    // decides. A themed subtree inside another theme therefore keeps its own brightness.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kBrightnessProperty);
        if (value.isValid()) {
            // Any stored value other than 1 counts as light.
            return value.toInt() == 1 ? Brightness::dark : Brightness::light;
        }
    }
    return Brightness::light;
}

const TamberColors& colorsOf(const QWidget* widget) {
    return TamberColors::forBrightness(brightnessOf(widget));
}

QPalette paletteFor(Brightness brightness) {
    const TamberColors& c = TamberColors::forBrightness(brightness);
    QPalette p;
    // Active and Inactive get the same colours, so a window looks the same whether it has focus or
    // not.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, c.text);
        p.setColor(group, QPalette::Base, c.surface);
        p.setColor(group, QPalette::AlternateBase, c.surfaceHover);
        p.setColor(group, QPalette::Text, c.text);
        p.setColor(group, QPalette::PlaceholderText, c.textSecondary);
        p.setColor(group, QPalette::Button, c.secondary);
        p.setColor(group, QPalette::ButtonText, c.text);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::Mid, c.border);
        p.setColor(group, QPalette::ToolTipBase, c.surfaceRaised);
        p.setColor(group, QPalette::ToolTipText, c.text);
    }
    // Disabled text is the secondary text colour at 60% opacity. Disabled roles not set here keep
    // the default palette's values.
    QColor disabled = c.textSecondary;
    disabled.setAlphaF(0.6);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Window, c.background);
    p.setColor(QPalette::Disabled, QPalette::Base, c.surface);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabled);
    return p;
}

void applyTheme(QWidget* root, Brightness brightness) {
    // The property is set before the repaints so that paint code calling brightnessOf sees the new
    // theme.
    root->setProperty(kBrightnessProperty, brightness == Brightness::dark ? 1 : 0);
    root->setPalette(paletteFor(brightness));
    // Children that paint from brightnessOf() need a repaint even where the palette is theirs.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->update();
    }
    root->update();
}

QFont uiFont(int pixelSize, QFont::Weight weight) {
    // Starts from the application font, so the family and hinting chosen in initializeComponents
    // carry over.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // Icons repaint with every hover and state change; parsing the SVG each time costs far more
    // than drawing a kept image.
    const QString key = QStringLiteral("tamber_icon/%1/%2/%3/%4")
                            .arg(name, color.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    // Size 20 at ratio 2 gives a 40×40 pixmap, which setDevicePixelRatio later makes draw at 20
    // logical pixels.
    const int physical = qRound(size * devicePixelRatio);
    pixmap = QPixmap(physical, physical);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/tamber_components/icons/%1.svg").arg(name));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An unknown name leaves the pixmap transparent, and it is still cached under its key like any
    // other icon.
    if (renderer.isValid()) {
        renderer.render(&painter, QRectF(0, 0, physical, physical));
    } else {
        qDebug() << "Unknown icon" << name;
    }
    // SourceIn keeps each pixel's alpha from the SVG and replaces its colour. Every icon therefore
    // comes out in the one given colour, whatever colours the file uses.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

SymbolIcon::SymbolIcon(QString name, int size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size) {
    setFixedSize(size, size);
    // The widget paints only the icon, so the parent shows around it.
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolIcon::setName(const QString& name) {
    name_ = name;
    update();
}

void SymbolIcon::setColor(const QColor& color) {
    color_ = color;
    update();
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An explicit colour wins. Otherwise the palette colour of the foreground role is used, which
    // makeSecondaryText can switch to the secondary text colour.
    const QColor color = color_.isValid() ? color_ : palette().color(foregroundRole());
    // Renders at a ratio of at least 2, so a screen at 1.0 still gets a 2× pixmap drawn at its
    // logical size.
    const qreal ratio = std::max<qreal>(2.0, devicePixelRatioF());
    painter.drawPixmap(
        0, 0, iconPixmap(name_, isEnabled() ? color : colorsOf(this).textSecondary, size_, ratio));
}

void styleScrollArea(QScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // Only the bar gets a style sheet: one on the area would cut its content off the theme.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.35); border-radius: 3px;"
        " min-height: 28px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(128, 128, 128, 0.55); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

void makeSecondaryText(QWidget* label) {
    // paletteFor maps PlaceholderText to textSecondary for Active and Inactive, and to a faded
    // textSecondary for Disabled.
    label->setForegroundRole(QPalette::PlaceholderText);
}

}  // namespace tamber
