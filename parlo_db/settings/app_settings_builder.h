#pragma once

#include "parlo_db/settings/app_settings_bloc.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace parlo {

// Keeps a view in step with the settings: `apply` runs at once with the current record of the
// AppSettingsBloc provided above `view`, and again for every record the bloc publishes, for as
// long as `view` lives. The record is absent only before the bloc's first value.
class AppSettingsBuilder {
public:
    using Apply = std::function<void(const std::optional<AppSettings>& settings)>;
    static void observe(QWidget* view, Apply apply);
    static void observe(QWidget* view, const AppSettingsBloc& bloc, Apply apply);
};

}  // namespace parlo
