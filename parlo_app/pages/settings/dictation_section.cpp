/*
 * Builds the "Diktieren" settings section from six tiles in display order: hotkey, dictation
 * device, microphone, automatic insertion, post-processing and language mode. The microphone tile
 * follows the dictation bloc's device list and selected id, and opens the input-device modal on
 * tap. The insertion and language tiles show a choice label from AppSettings. On tap they open a
 * chooser that writes back a copy of the settings with the chosen value. The hotkey and device
 * tiles build themselves.
 */
#include "parlo_app/pages/settings/dictation_section.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/pages/settings/dictation_device_tile.h"
#include "parlo_app/pages/settings/hotkeys/hotkey_settings_tile.h"
#include "parlo_app/pages/settings/select_input_device_modal.h"
#include "parlo_app/pages/settings/settings_section.h"
#include "parlo_app/pages/settings/settings_select.h"
#include "parlo_app/pages/settings/settings_tiles.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

namespace parlo {

namespace {

// The width cap for the trailing value on the microphone and insertion tiles. Longer text wraps
// instead of widening the tile.
constexpr int kValueWidth = 100;

// Returns the label of the device whose id equals the selected id. For example, a selected "b"
// among devices "a" and "b" gives b's label. With no selection, or a selected id missing from the
// list, it returns "Standard".
QString microphoneLabel(const QList<InputDevice>& devices,
                        const std::optional<QString>& selectedId) {
    for (const auto& device : devices) {
        if (selectedId && device.id == *selectedId) {
            return device.label;
        }
    }
    return QStringLiteral("Standard");
}

tamber::Tile* microphoneTile(QWidget* parent) {
    // The value label is created without a parent and becomes the tile's trailing widget. Its text
    // is filled in by the observer below.
    QLabel* value = tamber::Tile::trailingText({});
    value->setObjectName(QStringLiteral("tileValue"));
    value->setMaximumWidth(kValueWidth);
    value->setAlignment(Qt::AlignCenter);
    value->setWordWrap(true);
    auto* tile = new tamber::Tile({.title = QStringLiteral("Mikrofon"),
                                   .subtitle = QStringLiteral("Dein aktuell ausgewähltes Mikrofon"),
                                   .trailing = value,
                                   .showArrow = true},
                                  parent);
    tile->setObjectName(QStringLiteral("microphoneTile"));
    const DictationBloc& dictation = DictationBloc::of(parent);
    // The label is recomputed whenever either the device list or the selected id changes.
    tamber::observeBoth(
        tile, dictation.inputDevices(), dictation.selectedInputDeviceId(),
        [value](const QList<InputDevice>& devices, const std::optional<QString>& selectedId) {
            value->setText(microphoneLabel(devices, selectedId));
        });
    // The modal runs without being awaited; the selection comes back through the bloc's observed
    // state.
    QObject::connect(tile, &tamber::Tile::tapped, tile, [tile] {
        tamber::unawaited(openSelectInputDeviceModal(tile),
                          QStringLiteral("choosing the microphone"));
    });
    return tile;
}

tamber::Tile* autoPasteTile(QWidget* parent) {
    auto* tile = new SettingsValueTile({.title = QStringLiteral("Automatisches Einfügen"),
                                        .value =
                                            [](const AppSettings& settings) {
                                                return choiceLabel(autoPasteTypeChoices(),
                                                                   settings.autoPasteType());
                                            },
                                        .maxValueWidth = kValueWidth},
                                       parent);
    tile->setObjectName(QStringLiteral("autoPasteTile"));
    QObject::connect(tile, &tamber::Tile::tapped, tile, [tile] {
        // The current value is read at tap time, falling back to a default AppSettings when none
        // is loaded.
        const AutoPasteType current =
            AppSettingsBloc::of(tile).settings().value().value_or(AppSettings()).autoPasteType();
        tamber::unawaited(
            chooseSetting<AutoPasteType>(tile, QStringLiteral("Einfügemodus auswählen"),
                                         autoPasteTypeChoices(), current,
                                         [](const AppSettings& settings, AutoPasteType type) {
                                             return settings.copyWith({.autoPasteType = type});
                                         }),
            QStringLiteral("choosing the insertion mode"));
    });
    return tile;
}

tamber::Tile* languageModeTile(QWidget* parent) {
    auto* tile = new SettingsValueTile({.title = QStringLiteral("Sprachmodus"),
                                        .value =
                                            [](const AppSettings& settings) {
                                                return choiceLabel(languageModeChoices(),
                                                                   settings.languageMode());
                                            }},
                                       parent);
    tile->setObjectName(QStringLiteral("languageModeTile"));
    QObject::connect(tile, &tamber::Tile::tapped, tile, [tile] {
        // As with insertion, the chooser starts from the value current at tap time and writes back
        // a copy with only languageMode changed.
        const LanguageMode current =
            AppSettingsBloc::of(tile).settings().value().value_or(AppSettings()).languageMode();
        tamber::unawaited(
            chooseSetting<LanguageMode>(tile, QStringLiteral("Sprachmodus auswählen"),
                                        languageModeChoices(), current,
                                        [](const AppSettings& settings, LanguageMode mode) {
                                            return settings.copyWith({.languageMode = mode});
                                        }),
            QStringLiteral("choosing the language mode"));
    });
    return tile;
}

}  // namespace

SettingsSection* dictationSection(QWidget* parent) {
    auto* hotkey = new HotkeySettingsTile(parent);
    auto* device = new DictationDeviceTile(parent);
    auto* postProcessing = new SettingsSwitchTile(
        {.title = QStringLiteral("Transkript Post-Processing"),
         .subtitle = QStringLiteral("Automatisches Prozessieren von Ausdrücken wie \"neue Zeile\" "
                                    "oder \"Punkt\" in das entsprechende Zeichen."),
         .value = [](const AppSettings& settings) { return settings.enablePostProcessing(); },
         .change = [](const AppSettings& settings,
                      bool on) { return settings.copyWith({.enablePostProcessing = on}); }},
        parent);
    postProcessing->setObjectName(QStringLiteral("postProcessingTile"));
    auto* section =
        new SettingsSection(QStringLiteral("Diktieren"),
                            {hotkey, device, microphoneTile(parent), autoPasteTile(parent),
                             postProcessing, languageModeTile(parent)},
                            parent);
    section->setObjectName(QStringLiteral("dictationSection"));
    return section;
}

}  // namespace parlo
