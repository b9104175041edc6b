#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <stdexcept>

namespace tamber {

// Thrown for a locale the kit has no texts for.
class UnsupportedLocaleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kit's own labels in German and English.
class ComponentsLocalizations {
public:
    enum class Language { de, en };

    // Texts for `locale`; only "de" and "en" exist, anything else throws.
    static ComponentsLocalizations load(const QLocale& locale);
    static bool isSupported(const QLocale& locale);

    // The labels for a widget: English when its locale is English, German otherwise.
    static ComponentsLocalizations of(const QWidget* widget);

    Language language() const { return language_; }
    QString close() const;
    QString cancel() const;
    QString select() const;
    QString deleteLabel() const;
    QString confirmAction() const;
    QString ok() const;
    QString refresh() const;
    QString reset() const;
    QString done() const;

private:
    explicit ComponentsLocalizations(Language language) : language_(language) {}
    Language language_;
};

}  // namespace tamber
