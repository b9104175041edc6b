#include "parlo_app/widgets/settings_translucent_container.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace parlo {

tamber::Brightness platformBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? tamber::Brightness::dark : tamber::Brightness::light;
}

SettingsTranslucentContainer::SettingsTranslucentContainer(QWidget* child, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settingsTranslucentContainer"));
    setAttribute(Qt::WA_TranslucentBackground);
    tamber::applyTheme(this, brightness_);
    if (child) {
        setChild(child);
    }
}

void SettingsTranslucentContainer::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
}

void SettingsTranslucentContainer::setAppearance(tamber::Brightness brightness, bool translucent) {
    const bool themeChanged = brightness != brightness_;
    brightness_ = brightness;
    translucent_ = translucent;
    if (themeChanged) {
        tamber::applyTheme(this, brightness);
    }
    update();
}

QColor SettingsTranslucentContainer::backgroundColor(tamber::Brightness brightness,
                                                     bool translucent) {
    const bool dark = brightness == tamber::Brightness::dark;
    if (translucent) {
        return dark ? QColor(0, 0, 0, qRound(255 * 0.10))
                    : QColor(255, 255, 255, qRound(255 * 0.40));
    }
    return dark ? QColor(Qt::black) : QColor(Qt::white);
}

void SettingsTranslucentContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), backgroundColor(brightness_, translucent_));
}

void SettingsTranslucentContainer::resizeEvent(QResizeEvent*) {
    if (child_) {
        child_->setGeometry(rect());
    }
}

}  // namespace parlo
