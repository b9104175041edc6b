#include "parlo_db/settings/app_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <cmath>

namespace parlo {
namespace {

[[noreturn]] void unreadable(const QString& why) {
    throw AppSettingsFormatError(
        QStringLiteral("Stored app settings are unreadable: %1").arg(why).toStdString());
}

QString requireString(const QJsonValue& value, const QString& key) {
    if (!value.isString()) {
        unreadable(QStringLiteral("\"%1\" must be a string").arg(key));
    }
    return value.toString();
}

template <typename Enum>
Enum requireEnum(const QJsonObject& object, const QString& key) {
    const QString name = requireString(object.value(key), key);
    const auto value = enumFromName<Enum>(name);
    if (!value) {
        unreadable(QStringLiteral("\"%1\" has no value named \"%2\"").arg(key, name));
    }
    return *value;
}

bool isAbsent(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

template <typename Enum>
Enum optionalEnum(const QJsonObject& object, const QString& key, Enum fallback) {
    return isAbsent(object, key) ? fallback : requireEnum<Enum>(object, key);
}

bool optionalBool(const QJsonObject& object, const QString& key, bool fallback) {
    if (isAbsent(object, key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        unreadable(QStringLiteral("\"%1\" must be a boolean").arg(key));
    }
    return value.toBool();
}

// JSON numbers arrive as doubles; only whole numbers within 64 bits are key identifiers.
qint64 requireInteger(const QJsonValue& value, const QString& key) {
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    unreadable(QStringLiteral("\"%1\" must hold integers only").arg(key));
}

}  // namespace

const AppSettings& AppSettings::defaults() {
    static const AppSettings defaultSettings;
    return defaultSettings;
}

AppSettings AppSettings::copyWith(const AppSettingsChanges& changes) const {
    AppSettings copy = *this;
    copy.themeMode_ = changes.themeMode.value_or(themeMode_);
    copy.homePageType_ = changes.homePageType.value_or(homePageType_);
    copy.autoPasteType_ = changes.autoPasteType.value_or(autoPasteType_);
    copy.languageMode_ = changes.languageMode.value_or(languageMode_);
    copy.floating_ = changes.floating.value_or(floating_);
    copy.translucent_ = changes.translucent.value_or(translucent_);
    copy.hotkeys_ = changes.hotkeys.value_or(hotkeys_);
    if (changes.inputDeviceId) {
        copy.inputDeviceId_ = changes.inputDeviceId->value;
    }
    copy.enablePostProcessing_ = changes.enablePostProcessing.value_or(enablePostProcessing_);
    copy.acceptedAppTerms_ = changes.acceptedAppTerms.value_or(acceptedAppTerms_);
    return copy;
}

tamber::JsonObject AppSettings::toData() const {
    using tamber::JsonValue;
    tamber::JsonArray hotkeyIds;
    for (const LogicalKey key : hotkeys_) {
        hotkeyIds.append(JsonValue(static_cast<std::int64_t>(key.keyId)));
    }
    return {
        {QStringLiteral("theme_mode"), toName(themeMode_)},
        {QStringLiteral("locale"), toName(locale_)},
        {QStringLiteral("home_page_type"), toName(homePageType_)},
        {QStringLiteral("auto_paste_type"), toName(autoPasteType_)},
        {QStringLiteral("language_mode"), toName(languageMode_)},
        {QStringLiteral("floating"), floating_},
        {QStringLiteral("translucent"), translucent_},
        {QStringLiteral("hotkeys"), hotkeyIds},
        {QStringLiteral("input_device_id"), JsonValue::fromOptional(inputDeviceId_)},
        {QStringLiteral("enable_post_processing"), enablePostProcessing_},
        {QStringLiteral("accepted_app_terms"), acceptedAppTerms_},
    };
}

AppSettings AppSettings::fromData(const QJsonValue& data) {
    if (data.isNull() || data.isUndefined()) {
        return defaults();
    }
    if (!data.isObject()) {
        unreadable(QStringLiteral("the record is not a JSON object"));
    }
    const QJsonObject object = data.toObject();
    const AppSettings& fallback = defaults();

    AppSettings settings;
    settings.themeMode_ = requireEnum<AppThemeMode>(object, QStringLiteral("theme_mode"));
    settings.locale_ = requireEnum<AppLocale>(object, QStringLiteral("locale"));
    settings.homePageType_ =
        optionalEnum(object, QStringLiteral("home_page_type"), fallback.homePageType_);
    settings.autoPasteType_ =
        optionalEnum(object, QStringLiteral("auto_paste_type"), fallback.autoPasteType_);
    settings.languageMode_ =
        optionalEnum(object, QStringLiteral("language_mode"), fallback.languageMode_);
    settings.floating_ = optionalBool(object, QStringLiteral("floating"), fallback.floating_);
    settings.translucent_ =
        optionalBool(object, QStringLiteral("translucent"), fallback.translucent_);

    const QString hotkeysKey = QStringLiteral("hotkeys");
    if (!isAbsent(object, hotkeysKey)) {
        const QJsonValue hotkeys = object.value(hotkeysKey);
        if (!hotkeys.isArray()) {
            unreadable(QStringLiteral("\"hotkeys\" must be an array"));
        }
        settings.hotkeys_.clear();
        for (const QJsonValue& id : hotkeys.toArray()) {
            settings.hotkeys_.append(LogicalKey{requireInteger(id, hotkeysKey)});
        }
    }

    const QString deviceKey = QStringLiteral("input_device_id");
    if (!isAbsent(object, deviceKey)) {
        settings.inputDeviceId_ = requireString(object.value(deviceKey), deviceKey);
    }
    settings.enablePostProcessing_ = optionalBool(object, QStringLiteral("enable_post_processing"),
                                                  fallback.enablePostProcessing_);
    settings.acceptedAppTerms_ =
        optionalBool(object, QStringLiteral("accepted_app_terms"), fallback.acceptedAppTerms_);
    return settings;
}

}  // namespace parlo
