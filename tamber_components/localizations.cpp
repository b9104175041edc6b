#include "tamber_components/localizations.h"

namespace tamber {

bool ComponentsLocalizations::isSupported(const QLocale& locale) {
    return locale.language() == QLocale::German || locale.language() == QLocale::English;
}

ComponentsLocalizations ComponentsLocalizations::load(const QLocale& locale) {
    if (locale.language() == QLocale::German) {
        return ComponentsLocalizations(Language::de);
    }
    if (locale.language() == QLocale::English) {
        return ComponentsLocalizations(Language::en);
    }
    const QString message =
        QStringLiteral(
            "ComponentsLocalizations.delegate failed to load unsupported locale \"%1\". "
            "This is likely an issue with the localizations generation tool. Please "
            "file an issue with a reproducible sample app and the localization "
            "configuration that was used.")
            .arg(locale.name());
    throw UnsupportedLocaleError(message.toStdString());
}

ComponentsLocalizations ComponentsLocalizations::of(const QWidget* widget) {
    const QLocale locale = widget ? widget->locale() : QLocale();
    return ComponentsLocalizations(locale.language() == QLocale::English ? Language::en
                                                                         : Language::de);
}

QString ComponentsLocalizations::close() const {
    return language_ == Language::en ? QStringLiteral("Close") : QStringLiteral("Schließen");
}
QString ComponentsLocalizations::cancel() const {
    return language_ == Language::en ? QStringLiteral("Cancel") : QStringLiteral("Abbrechen");
}
QString ComponentsLocalizations::select() const {
    return language_ == Language::en ? QStringLiteral("Select") : QStringLiteral("Auswählen");
}
QString ComponentsLocalizations::deleteLabel() const {
    return language_ == Language::en ? QStringLiteral("Delete") : QStringLiteral("Löschen");
}
QString ComponentsLocalizations::confirmAction() const {
    return language_ == Language::en ? QStringLiteral("Confirm action")
                                     : QStringLiteral("Aktion bestätigen");
}
QString ComponentsLocalizations::ok() const {
    return QStringLiteral("OK");
}
QString ComponentsLocalizations::refresh() const {
    return language_ == Language::en ? QStringLiteral("Refresh") : QStringLiteral("Aktualisieren");
}
QString ComponentsLocalizations::reset() const {
    return language_ == Language::en ? QStringLiteral("Reset") : QStringLiteral("Zurücksetzen");
}
QString ComponentsLocalizations::done() const {
    return language_ == Language::en ? QStringLiteral("Done") : QStringLiteral("Fertig");
}

}  // namespace tamber
