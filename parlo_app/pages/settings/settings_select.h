#pragma once

#include "parlo_app/pages/settings/settings_choices.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "tamber_components/select_modal.h"
#include "tamber_components/theme.h"

#include <QCoroTask>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace parlo {

// A select-modal row: the choice's label and its subtitle below it.
QWidget* choiceRow(const QString& label, const QString& subtitle, QWidget* parent);

// Offers `choices` in a select modal titled `title` with `current` checked; a picked value is
// stored with `change` through the settings holder. Dismissing it changes nothing.
template <typename T>
QCoro::Task<> chooseSetting(QWidget* context, QString title,
                            const std::vector<SettingsChoice<T>>& choices, T current,
                            std::function<AppSettings(const AppSettings&, T)> change) {
    AppSettingsBloc& settings = AppSettingsBloc::of(context);
    std::vector<T> values;
    for (const SettingsChoice<T>& choice : choices) {
        values.push_back(choice.value);
    }
    const auto row = [choices](const T& value, QWidget* parent) -> QWidget* {
        for (const SettingsChoice<T>& choice : choices) {
            if (choice.value == value) {
                return choiceRow(choice.label, choice.subtitle, parent);
            }
        }
        return new QWidget(parent);
    };
    typename tamber::SelectModal<T>::Options options{.selected = current, .title = title};
    const auto modal = tamber::SelectModal<T>::items(values, row, options);
    const std::optional<T> picked = co_await modal.open(context);
    if (!picked) {
        co_return;
    }
    const T value = *picked;
    std::function<AppSettings(const AppSettings&)> apply =
        [change, value](const AppSettings& record) { return change(record, value); };
    co_await settings.updateAppSettingsBuilder(std::move(apply));
}

}  // namespace parlo
