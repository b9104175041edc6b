#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace parlo {

// Stored by value name; the declaration order is part of the format.
enum class AppThemeMode { system, light, dark };
enum class AppLocale { system, en, de };
enum class HomePageType { expanded, small };
enum class AutoPasteType { cursor, cursorViaClipboard, clipboard, none };
enum class LanguageMode { all, german };

QString toName(AppThemeMode value);
QString toName(AppLocale value);
QString toName(HomePageType value);
QString toName(AutoPasteType value);
QString toName(LanguageMode value);

// The value with exactly this name (case-sensitive), or nullopt.
template <typename Enum>
std::optional<Enum> enumFromName(const QString& name);

// `system` gives the fallback (the platform's locale); the others their language.
QLocale toLocale(AppLocale locale, const QLocale& fallback);

}  // namespace parlo
