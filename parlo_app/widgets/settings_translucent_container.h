#pragma once

#include "tamber_components/theme.h"

#include <QWidget>

namespace parlo {

// The brightness the platform prefers (for the "system" theme mode).
tamber::Brightness platformBrightness();

// The outermost view of the window: paints the window background for the theme and the
// translucency setting and themes everything inside it. Bind it to the settings by calling
// setAppearance() with the brightness derived from the theme mode and the translucent flag
// whenever the settings change.
class SettingsTranslucentContainer : public QWidget {
public:
    explicit SettingsTranslucentContainer(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    void setAppearance(tamber::Brightness brightness, bool translucent);
    tamber::Brightness brightness() const { return brightness_; }
    bool translucent() const { return translucent_; }

    // The colour painted over the whole window.
    static QColor backgroundColor(tamber::Brightness brightness, bool translucent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_ = nullptr;
    tamber::Brightness brightness_ = tamber::Brightness::light;
    bool translucent_ = false;
};

}  // namespace parlo
