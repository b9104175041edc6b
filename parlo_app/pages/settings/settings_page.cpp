/*
 * Builds the settings page as one column of sections followed by the app version text, all inside
 * a width-limited body of a desktop frame with a title, a back control and a home control. Each
 * section is made by a free function or by a builder from Options, with the content widget as
 * parent, so the section can look up holders such as AppInfoBloc through the widget tree. The page
 * decides no navigation itself. It passes the frame's back and home signals on as its own, and
 * whoever creates the page connects them.
 */
#include "parlo_app/pages/settings/settings_page.h"

#include "parlo_app/blocs/app_info/app_info_bloc.h"
#include "parlo_app/pages/settings/app_section.h"
#include "parlo_app/pages/settings/dictation_section.h"
#include "parlo_app/pages/settings/document_pages.h"
#include "parlo_app/pages/settings/settings_section.h"
#include "parlo_app/widgets/desktop_container.h"
#include "tamber_components/misc.h"

#include <QVBoxLayout>

namespace parlo {

namespace {

// kBodyWidth is the width handed to LimitedContainer for the section column. kSectionGap is the
// vertical spacing between consecutive sections.
constexpr int kBodyWidth = 800;
constexpr int kSectionGap = 24;

// Makes an arrow tile whose tap calls `open` with the tile itself as the widget to open from. The
// tile is also the connection's context, so the lambda stops running once the tile is destroyed.
// `name` becomes the object name that findChild can look the tile up by.
tamber::Tile* linkTile(const QString& title, const QString& name, void (*open)(QWidget*),
                       QWidget* parent) {
    auto* tile = new tamber::Tile({.title = title, .showArrow = true}, parent);
    tile->setObjectName(name);
    QObject::connect(tile, &tamber::Tile::tapped, tile, [tile, open] { open(tile); });
    return tile;
}

// Builds the six link tiles in the order listed, each opening its page through one of the open
// functions from document_pages.h. The caller passes the content widget as `parent` for the tiles
// and for the section.
SettingsSection* moreSection(QWidget* parent) {
    auto* section = new SettingsSection(
        QStringLiteral("Weiteres"),
        {linkTile(QStringLiteral("Nutzungsbedingungen"), QStringLiteral("termsTile"), openToSPage,
                  parent),
         linkTile(QStringLiteral("Datenschutzerklärung"), QStringLiteral("privacyPolicyTile"),
                  openPrivacyPolicyPage, parent),
         linkTile(QStringLiteral("Impressum"), QStringLiteral("imprintTile"), openImprintPage,
                  parent),
         linkTile(QStringLiteral("Lizenzen"), QStringLiteral("licensesTile"), openLicensesPage,
                  parent),
         linkTile(QStringLiteral("Erweiterte Einstellungen"), QStringLiteral("advancedTile"),
                  openAdvancedSettingsPage, parent),
         linkTile(QStringLiteral("Über uns"), QStringLiteral("aboutTile"), openAboutPage, parent)},
        parent);
    section->setObjectName(QStringLiteral("moreSection"));
    return section;
}

SettingsSection* updatesSection(QWidget* parent) {
    // The bloc is resolved from `parent`, so `parent` must already sit under an AppInfoBloc
    // provider when this runs. The tap is wired straight to checkForUpdates on that bloc. Qt drops
    // the connection when either the tile or the bloc is destroyed.
    AppInfoBloc& appInfo = AppInfoBloc::of(parent);
    auto* check = new tamber::Tile(
        {.title = QStringLiteral("Nach Updates suchen"), .showArrow = true}, parent);
    check->setObjectName(QStringLiteral("updateCheckTile"));
    QObject::connect(check, &tamber::Tile::tapped, &appInfo, &AppInfoBloc::checkForUpdates);
    auto* section = new SettingsSection(QStringLiteral("Updates"), {check}, parent);
    section->setObjectName(QStringLiteral("updatesSection"));
    return section;
}

}  // namespace

SettingsPage::SettingsPage(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The sections look up their holders through this page, so it is in place first.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(kSectionGap);
    // The sections come in a fixed order: account when a builder is given, app, dictation only
    // when signedIn is set, privacy when a builder is given, then more, then updates. Builders
    // left empty in Options are skipped, so Options with only signedIn false yields just app, more
    // and updates.
    if (options.accountSection) {
        column->addWidget(options.accountSection(content));
    }
    column->addWidget(appSection(content));
    if (options.signedIn) {
        column->addWidget(dictationSection(content));
    }
    if (options.privacySection) {
        column->addWidget(options.privacySection(content));
    }
    column->addWidget(moreSection(content));
    column->addWidget(updatesSection(content));
    auto* version = new tamber::AppVersionText(AppInfoBloc::of(this).packageInfo(), content);
    version->setObjectName(QStringLiteral("versionText"));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);

    // The content goes into a LimitedContainer of width kBodyWidth. frame_ is kept so that frame()
    // can hand the DesktopContainer to callers.
    frame_ = new DesktopContainer({.title = QStringLiteral("Einstellungen"),
                                   .back = true,
                                   .home = true,
                                   .body = {new tamber::LimitedContainer(content, kBodyWidth, 16)}},
                                  this);
    layout->addWidget(frame_);
    // These are signal-to-signal connections: a back or home press in the frame re-emits the
    // matching signal of the page unchanged.
    connect(frame_, &DesktopContainer::backRequested, this, &SettingsPage::backRequested);
    connect(frame_, &DesktopContainer::homeRequested, this, &SettingsPage::homeRequested);
}

}  // namespace parlo
