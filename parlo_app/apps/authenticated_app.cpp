#include "parlo_app/apps/authenticated_app.h"

#include "parlo_app/pages/signed_in_pages.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/dates.h"

namespace parlo {

AuthenticatedApp::AuthenticatedApp(AuthenticatedCore& core, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("authenticatedApp"));
    auto* pages = new SignedInPages;
    app_ = hostApp(this, core.blocDefiners(), pages);
    AppSettingsBuilder::observe(app_, [](const std::optional<AppSettings>& settings) {
        tamber::setDefaultDateLocale(localeFor(settings));
    });
    pages->start();
}

}  // namespace parlo
