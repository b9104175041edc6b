/*
 * Lists the choices for the home page type, auto-paste type and language mode settings, each
 * pairing an enum value with a German label and a description.
 */
#include "parlo_app/pages/settings/settings_choices.h"

namespace parlo {

const std::vector<SettingsChoice<HomePageType>>& homePageTypeChoices() {
    // Function-local statics: each list is built once on first use and returned by reference, so
    // callers get the same vector, in the same order, every time.
    static const std::vector<SettingsChoice<HomePageType>> choices{
        {HomePageType::expanded, QStringLiteral("Standard"), QStringLiteral("volle Oberfläche")},
        {HomePageType::small, QStringLiteral("Kompakt"),
         QStringLiteral("reduzierte Ansicht, platzsparend")},
    };
    return choices;
}

const std::vector<SettingsChoice<AutoPasteType>>& autoPasteTypeChoices() {
    // Four choices, one for each AutoPasteType value named here, ranging from pasting at the
    // cursor to no pasting at all.
    static const std::vector<SettingsChoice<AutoPasteType>> choices{
        {AutoPasteType::cursor, QStringLiteral("Aktueller Cursor"),
         QStringLiteral("Fügt den Text an der aktuellen Cursorposition ein.")},
        {AutoPasteType::cursorViaClipboard,
         QStringLiteral("Aktueller Cursor (mittels Zwischenablage)"),
         QStringLiteral("Fügt den Text an der aktuellen Cursorposition ein, indem er zuerst in "
                        "die Zwischenablage kopiert wird.")},
        {AutoPasteType::clipboard, QStringLiteral("Zwischenablage"),
         QStringLiteral("Fügt den Text in die Zwischenablage ein.")},
        {AutoPasteType::none, QStringLiteral("Keines"),
         QStringLiteral("Kein automatisches Einfügen.")},
    };
    return choices;
}

const std::vector<SettingsChoice<LanguageMode>>& languageModeChoices() {
    // Only two modes are offered: all languages, or German alone.
    static const std::vector<SettingsChoice<LanguageMode>> choices{
        {LanguageMode::all, QStringLiteral("Alle Sprachen"),
         QStringLiteral("Alle Sprachen sind aktiviert. Dies kann zu schlechteren "
                        "Transkriptionen, insbesondere bei kurzen Aufnahmen, führen.")},
        {LanguageMode::german, QStringLiteral("Deutsch"),
         QStringLiteral("Nur Deutsch ist aktiviert. Dadurch werden bessere "
                        "Transkriptionsergebnisse erzielt.")},
    };
    return choices;
}

}  // namespace parlo
