#include "parlo_db/settings/app_settings_builder.h"

#include "tamber_utils/reactive/observe.h"

namespace parlo {

void AppSettingsBuilder::observe(QWidget* view, Apply apply) {
    observe(view, AppSettingsBloc::of(view), std::move(apply));
}

void AppSettingsBuilder::observe(QWidget* view, const AppSettingsBloc& bloc, Apply apply) {
    tamber::observe(view, bloc.settings(), std::move(apply));
}

}  // namespace parlo
