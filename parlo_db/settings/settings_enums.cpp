#include "parlo_db/settings/settings_enums.h"

#include <array>
#include <utility>

namespace parlo {
namespace {

template <typename Enum, size_t N>
using NameTable = std::array<std::pair<Enum, const char*>, N>;

constexpr NameTable<AppThemeMode, 3> kThemeModes{{
    {AppThemeMode::system, "system"},
    {AppThemeMode::light, "light"},
    {AppThemeMode::dark, "dark"},
}};
constexpr NameTable<AppLocale, 3> kLocales{{
    {AppLocale::system, "system"},
    {AppLocale::en, "en"},
    {AppLocale::de, "de"},
}};
constexpr NameTable<HomePageType, 2> kHomePageTypes{{
    {HomePageType::expanded, "expanded"},
    {HomePageType::small, "small"},
}};
constexpr NameTable<AutoPasteType, 4> kAutoPasteTypes{{
    {AutoPasteType::cursor, "cursor"},
    {AutoPasteType::cursorViaClipboard, "cursorViaClipboard"},
    {AutoPasteType::clipboard, "clipboard"},
    {AutoPasteType::none, "none"},
}};
constexpr NameTable<LanguageMode, 2> kLanguageModes{{
    {LanguageMode::all, "all"},
    {LanguageMode::german, "german"},
}};

template <typename Enum, size_t N>
QString nameIn(const NameTable<Enum, N>& table, Enum value) {
    for (const auto& [entry, name] : table) {
        if (entry == value) {
            return QString::fromLatin1(name);
        }
    }
    Q_UNREACHABLE();
}

template <typename Enum, size_t N>
std::optional<Enum> valueIn(const NameTable<Enum, N>& table, const QString& name) {
    for (const auto& [entry, entryName] : table) {
        if (name == QLatin1String(entryName)) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace

QString toName(AppThemeMode value) {
    return nameIn(kThemeModes, value);
}
QString toName(AppLocale value) {
    return nameIn(kLocales, value);
}
QString toName(HomePageType value) {
    return nameIn(kHomePageTypes, value);
}
QString toName(AutoPasteType value) {
    return nameIn(kAutoPasteTypes, value);
}
QString toName(LanguageMode value) {
    return nameIn(kLanguageModes, value);
}

template <>
std::optional<AppThemeMode> enumFromName(const QString& name) {
    return valueIn(kThemeModes, name);
}
template <>
std::optional<AppLocale> enumFromName(const QString& name) {
    return valueIn(kLocales, name);
}
template <>
std::optional<HomePageType> enumFromName(const QString& name) {
    return valueIn(kHomePageTypes, name);
}
template <>
std::optional<AutoPasteType> enumFromName(const QString& name) {
    return valueIn(kAutoPasteTypes, name);
}
template <>
std::optional<LanguageMode> enumFromName(const QString& name) {
    return valueIn(kLanguageModes, name);
}

QLocale toLocale(AppLocale locale, const QLocale& fallback) {
    switch (locale) {
        case AppLocale::en:
            return QLocale(QLocale::English);
        case AppLocale::de:
            return QLocale(QLocale::German);
        case AppLocale::system:
            break;
    }
    return fallback;
}

}  // namespace parlo
