#include "parlo_app/apps/authenticated_app.h"

#include "parlo_app/apps/fade_in.h"
#include "parlo_app/pages/signed_in_pages.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/dates.h"

#include <QVBoxLayout>

namespace parlo {

AuthenticatedApp::AuthenticatedApp(AuthenticatedCore& core, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("authenticatedApp"));
    auto* pages = new SignedInPages;
    app_ = new ParloApp(pages);
    auto* providers = new tamber::MultiBlocProvider(core.blocDefiners(), app_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(providers);
    app_->followSettings();
    AppSettingsBuilder::observe(app_, [](const std::optional<AppSettings>& settings) {
        tamber::setDefaultDateLocale(localeFor(settings));
    });
    pages->start();
    fadeIn(app_);
}

}  // namespace parlo
