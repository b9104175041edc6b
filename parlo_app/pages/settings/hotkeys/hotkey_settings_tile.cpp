/*
 * A settings tile whose trailing chip mirrors the stored hotkey and whose tap runs change(): it
 * opens the hotkey dialog with the current keys and writes a list into the app settings only when
 * the dialog returns one.
 */
#include "parlo_app/pages/settings/hotkeys/hotkey_settings_tile.h"

#include "parlo_app/pages/settings/hotkeys/change_hotkeys_modal.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_utils/async/unawaited.h"

#include <QPointer>

namespace parlo {

// The chip is created here so the private constructor can hand the same pointer both to the Tile
// base and to chip_.
HotkeySettingsTile::HotkeySettingsTile(QWidget* parent)
    : HotkeySettingsTile(new HotkeyChip, parent) {}

HotkeySettingsTile::HotkeySettingsTile(HotkeyChip* chip, QWidget* parent)
    : Tile({.title = QStringLiteral("Hotkey"),
            .subtitle = QStringLiteral("Der Hotkey für die Diktierfunktion"),
            .trailing = chip,
            .showArrow = true},
           parent),
      chip_(chip) {
    setObjectName(QStringLiteral("hotkeyTile"));
    AppSettingsBuilder::observe(this, [this](const std::optional<AppSettings>& settings) {
        // With no settings yet, the chip shows the hotkeys of a default AppSettings.
        chip_->setHotkey(settings.value_or(AppSettings()).hotkeys());
    });
    connect(this, &Tile::tapped, this,
            [this] { tamber::unawaited(change(), QStringLiteral("changing the hotkey")); });
}

QCoro::Task<> HotkeySettingsTile::change() {
    AppSettingsBloc& settings = AppSettingsBloc::of(this);
    const QList<LogicalKey> current = settings.settings().value().value_or(AppSettings()).hotkeys();
    const ChangeHotkeysModal modal(current);
    const std::optional<QList<LogicalKey>> saved = co_await modal.open(this);
    // Closing the dialog in any way other than saving leaves the settings untouched.
    if (!saved) {
        co_return;
    }
    const QList<LogicalKey> keys = *saved;
    std::function<AppSettings(const AppSettings&)> apply = [keys](const AppSettings& record) {
        return record.copyWith({.hotkeys = keys});
    };
    co_await settings.updateAppSettingsBuilder(std::move(apply));
}

}  // namespace parlo
