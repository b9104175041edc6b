#pragma once

#include "parlo_db/settings/app_settings.h"
#include "tamber_components/theme.h"
#include "tamber_utils/bloc/multi_bloc_provider.h"

#include <QLocale>
#include <QWidget>

namespace parlo {

// The brightness the settings ask for: the platform's when they say "system" or are absent.
tamber::Brightness brightnessFor(const std::optional<AppSettings>& settings);
// The interface language the settings ask for, with the platform's locale as fallback.
QLocale localeFor(const std::optional<AppSettings>& settings);

// The frame of every app (loading, signed-out, signed-in): the kit's theme for the brightness
// together with the standard controls' palette, the locale with the kit's own texts and Qt's
// translations of its built-in controls, and drag scrolling. Holds `home` filling it.
class ParloApp : public QWidget {
    Q_OBJECT
public:
    explicit ParloApp(QWidget* home, QWidget* parent = nullptr);

    QWidget* home() const { return home_; }
    tamber::Brightness brightness() const { return brightness_; }

    // Applies the appearance; the window frame follows the theme too.
    void setAppearance(tamber::Brightness brightness, const QLocale& locale);
    // Keeps the appearance in step with the settings provided above this view.
    void followSettings();

private:
    QWidget* home_;
    tamber::Brightness brightness_ = tamber::Brightness::light;
};

// Fills `host` with a ParloApp showing `pages` beneath providers of `blocs`; the app follows
// the settings and fades in. `host` must already be inside the AppCore's providers.
ParloApp* hostApp(QWidget* host, const QList<tamber::AnyBlocDefiner>& blocs, QWidget* pages);

// Switches Qt's own translations (standard dialogs, context menus) to `locale`.
void useQtTranslations(const QLocale& locale);

}  // namespace parlo
