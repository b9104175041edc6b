#pragma once

#include "parlo_db/settings/logical_key.h"
#include "parlo_db/settings/settings_enums.h"
#include "tamber_utils/json/ordered_json.h"
#include "tamber_utils/reactive/selected_value.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace parlo {

// A stored settings record that cannot be read; nothing in it is repaired field by field.
class AppSettingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fields copyWith() can change; an empty slot keeps the current value. `inputDeviceId`
// takes a SelectedValue so that a wrapper holding null clears the choice.
struct AppSettingsChanges {
    std::optional<AppThemeMode> themeMode = std::nullopt;
    std::optional<HomePageType> homePageType = std::nullopt;
    std::optional<AutoPasteType> autoPasteType = std::nullopt;
    std::optional<LanguageMode> languageMode = std::nullopt;
    std::optional<bool> floating = std::nullopt;
    std::optional<bool> translucent = std::nullopt;
    std::optional<QList<LogicalKey>> hotkeys = std::nullopt;
    std::optional<tamber::SelectedValue<std::optional<QString>>> inputDeviceId = std::nullopt;
    std::optional<bool> enablePostProcessing = std::nullopt;
    std::optional<bool> acceptedAppTerms = std::nullopt;
};

// The user's local configuration. Immutable; change it with copyWith().
class AppSettings {
public:
    AppSettings() = default;  // the default settings

    static const AppSettings& defaults();

    AppThemeMode themeMode() const { return themeMode_; }
    AppLocale locale() const { return locale_; }
    HomePageType homePageType() const { return homePageType_; }
    AutoPasteType autoPasteType() const { return autoPasteType_; }
    LanguageMode languageMode() const { return languageMode_; }
    bool floating() const { return floating_; }
    bool translucent() const { return translucent_; }
    const QList<LogicalKey>& hotkeys() const { return hotkeys_; }
    const std::optional<QString>& inputDeviceId() const { return inputDeviceId_; }
    bool enablePostProcessing() const { return enablePostProcessing_; }
    bool acceptedAppTerms() const { return acceptedAppTerms_; }

    // `locale` is not changeable here; it keeps the loaded value.
    AppSettings copyWith(const AppSettingsChanges& changes) const;

    // The stored JSON form: every key, always in the same order.
    tamber::JsonObject toData() const;
    // Null gives the default settings; anything unreadable throws AppSettingsFormatError.
    static AppSettings fromData(const QJsonValue& data);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;

private:
    AppThemeMode themeMode_ = AppThemeMode::system;
    AppLocale locale_ = AppLocale::system;
    HomePageType homePageType_ = HomePageType::expanded;
    AutoPasteType autoPasteType_ = AutoPasteType::cursor;
    LanguageMode languageMode_ = LanguageMode::german;
    bool floating_ = false;
    bool translucent_ = true;
    QList<LogicalKey> hotkeys_{LogicalKey::metaRight()};
    std::optional<QString> inputDeviceId_;
    bool enablePostProcessing_ = true;
    bool acceptedAppTerms_ = false;
};

}  // namespace parlo
