/*
 * Builds the "App" settings section from four tiles: theme, view, always-on-top and translucent
 * window. Each tile reads the current AppSettings. A change is written as a copy made with
 * copyWith, which alters only its one field. The theme tile lays a ThemeModeToggle over a
 * placeholder trailing widget. The view tile opens a chooser. The two switch tiles get a value
 * lambda and a change lambda.
 */
#include "parlo_app/pages/settings/app_section.h"

#include "parlo_app/pages/settings/settings_section.h"
#include "parlo_app/pages/settings/settings_select.h"
#include "parlo_app/pages/settings/settings_tiles.h"
#include "parlo_app/pages/settings/theme_mode_toggle.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_utils/async/unawaited.h"

namespace parlo {

namespace {

// The placeholder reserves the trailing slot, and placeOverTrailing then puts the toggle over it.
// The toggle starts at system until the settings observer reports.
tamber::Tile* themeTile(QWidget* parent) {
    auto* placeholder = new QWidget;
    auto* tile = new tamber::Tile(
        {.title = QStringLiteral("Erscheinungsbild"), .trailing = placeholder, .tappable = false},
        parent);
    tile->setObjectName(QStringLiteral("themeTile"));
    auto* toggle = new ThemeModeToggle(AppThemeMode::system, tile);
    placeOverTrailing(tile, placeholder, toggle);
    // While settings are not yet available (nullopt), the toggle shows system.
    AppSettingsBuilder::observe(toggle, [toggle](const std::optional<AppSettings>& settings) {
        toggle->setMode(settings ? settings->themeMode() : AppThemeMode::system);
    });
    // The toggle is the context object of this connection, so the connection ends when the toggle
    // is destroyed. Only themeMode changes in the written copy.
    QObject::connect(toggle, &ThemeModeToggle::modeChosen, toggle, [toggle](AppThemeMode mode) {
        changeSettings(toggle, [mode](const AppSettings& current) {
            return current.copyWith({.themeMode = mode});
        });
    });
    return tile;
}

tamber::Tile* viewTile(QWidget* parent) {
    auto* tile = new SettingsValueTile({.title = QStringLiteral("Ansicht"),
                                        .value =
                                            [](const AppSettings& settings) {
                                                return choiceLabel(homePageTypeChoices(),
                                                                   settings.homePageType());
                                            }},
                                       parent);
    tile->setObjectName(QStringLiteral("viewTile"));
    // The current choice is read at tap time. When no settings are loaded yet, a
    // default-constructed AppSettings supplies it.
    QObject::connect(tile, &tamber::Tile::tapped, tile, [tile] {
        const HomePageType current =
            AppSettingsBloc::of(tile).settings().value().value_or(AppSettings()).homePageType();
        // The chooser runs without being awaited; the string labels it for error reporting.
        tamber::unawaited(
            chooseSetting<HomePageType>(tile, QStringLiteral("Ansicht auswählen"),
                                        homePageTypeChoices(), current,
                                        [](const AppSettings& settings, HomePageType type) {
                                            return settings.copyWith({.homePageType = type});
                                        }),
            QStringLiteral("choosing the view"));
    });
    return tile;
}

}  // namespace

SettingsSection* appSection(QWidget* parent) {
    auto* floating = new SettingsSwitchTile(
        {.title = QStringLiteral("Immer im Vordergrund"),
         .subtitle = QStringLiteral("Parlo bleibt über anderen Fenstern sichtbar."),
         .value = [](const AppSettings& settings) { return settings.floating(); },
         .change = [](const AppSettings& settings,
                      bool on) { return settings.copyWith({.floating = on}); }},
        parent);
    floating->setObjectName(QStringLiteral("floatingTile"));
    auto* translucent = new SettingsSwitchTile(
        {.title = QStringLiteral("Durchscheinendes Fenster"),
         .subtitle = QStringLiteral("Der Hintergrund wird durchscheinend."),
         .value = [](const AppSettings& settings) { return settings.translucent(); },
         .change = [](const AppSettings& settings,
                      bool on) { return settings.copyWith({.translucent = on}); }},
        parent);
    translucent->setObjectName(QStringLiteral("translucentTile"));
    // The tiles are built with the caller's parent and then handed to the section in display
    // order: theme, view, floating, translucent.
    auto* section =
        new SettingsSection(QStringLiteral("App"),
                            {themeTile(parent), viewTile(parent), floating, translucent}, parent);
    section->setObjectName(QStringLiteral("appSection"));
    return section;
}

}  // namespace parlo
