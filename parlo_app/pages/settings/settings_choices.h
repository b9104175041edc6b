#pragma once

#include "parlo_db/settings/settings_enums.h"

#include <QString>

#include <vector>

namespace parlo {

// One value a settings select modal offers, with the texts it is shown with.
template <typename T>
struct SettingsChoice {
    T value;
    QString label;
    QString subtitle;
};

const std::vector<SettingsChoice<HomePageType>>& homePageTypeChoices();
const std::vector<SettingsChoice<AutoPasteType>>& autoPasteTypeChoices();
const std::vector<SettingsChoice<LanguageMode>>& languageModeChoices();

// The label of `value` among `choices`.
template <typename T>
QString choiceLabel(const std::vector<SettingsChoice<T>>& choices, T value) {
    for (const SettingsChoice<T>& choice : choices) {
        if (choice.value == value) {
            return choice.label;
        }
    }
    return {};
}

}  // namespace parlo
