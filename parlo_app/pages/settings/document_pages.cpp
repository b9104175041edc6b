/*
 * Opens the pages reached from the settings by handing PageRoute::open a builder that constructs
 * the page under a given parent. The four markdown documents share openDocument, which differs
 * only in title, asset path and object name. The licenses and advanced-settings pages are built
 * directly.
 */
#include "parlo_app/pages/settings/document_pages.h"

#include "parlo_app/pages/settings/advanced_settings_page.h"
#include "parlo_app/pages/settings/licenses_page.h"
#include "parlo_app/pages/settings/markdown_asset_page.h"
#include "tamber_components/page_route.h"

namespace parlo {

namespace {
// The title, asset path and name are captured by value, so the builder still holds them whenever
// the route calls it.
void openDocument(QWidget* context, const QString& title, const QString& asset,
                  const QString& name) {
    tamber::PageRoute::open(context, [title, asset, name](QWidget* parent) -> QWidget* {
        auto* page = new MarkdownAssetPage(title, asset, parent);
        page->setObjectName(name);
        return page;
    });
}
}  // namespace

void openToSPage(QWidget* context) {
    openDocument(context, QStringLiteral("Nutzungsbedingungen"), QStringLiteral("assets/tos.md"),
                 QStringLiteral("termsPage"));
}

void openPrivacyPolicyPage(QWidget* context) {
    openDocument(context, QStringLiteral("Datenschutzerklärung"),
                 QStringLiteral("assets/privacy_policy.md"), QStringLiteral("privacyPolicyPage"));
}

void openImprintPage(QWidget* context) {
    openDocument(context, QStringLiteral("Impressum"), QStringLiteral("assets/imprint.md"),
                 QStringLiteral("imprintPage"));
}

void openAboutPage(QWidget* context) {
    openDocument(context, QStringLiteral("Über uns"), QStringLiteral("assets/about.md"),
                 QStringLiteral("aboutPage"));
}

void openLicensesPage(QWidget* context) {
    tamber::PageRoute::open(context,
                            [](QWidget* parent) -> QWidget* { return new LicensesPage(parent); });
}

void openAdvancedSettingsPage(QWidget* context) {
    tamber::PageRoute::open(
        context, [](QWidget* parent) -> QWidget* { return new AdvancedSettingsPage(parent); });
}

}  // namespace parlo
