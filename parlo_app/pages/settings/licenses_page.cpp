/*
 * Builds the licence screens: a list page with the app's name, its version and one tile per
 * bundled library or asset, and a text page that shows one licence in a fixed-width font. Both use
 * pageWithHeader, which stacks the window header over a page frame whose back control closes the
 * current route. The list comes from bundledLicenses, a table built once; tapping a tile opens a
 * LicenseTextPage for that entry through the page route.
 */
#include "parlo_app/pages/settings/licenses_page.h"

#include "parlo_app/blocs/app_info/app_info_bloc.h"
#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/page_route.h"
#include "tamber_components/theme.h"
#include "tamber_components/tiles.h"

#include <QFile>
#include <QFontDatabase>
#include <QVBoxLayout>

namespace parlo {

namespace {

// Maximum width, in pixels, handed to LimitedContainer for both the list and the licence text.
constexpr int kListWidth = 800;

// Licence files under the components' resource prefix, e.g. "qt.txt" becomes
// ":/packages/parlo_components/assets/licenses/qt.txt".
QString licensePath(const QString& file) {
    return QStringLiteral(":/packages/parlo_components/assets/licenses/") + file;
}

// Gives self a margin-free column: the window header, then a PageContainer with the title, a back
// control and the body, taking the remaining height through stretch 1. The back signal is
// connected with self as context, so the connection ends with the page.
QWidget* pageWithHeader(QWidget* self, const QString& title, std::vector<QWidget*> body) {
    auto* layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DesktopHeader(DesktopHeader::Options{}, self));
    auto* page = new tamber::PageContainer(
        {.header = {.title = title, .back = true}, .body = std::move(body)}, self);
    layout->addWidget(page, 1);
    QObject::connect(page->header(), &tamber::PageHeader::backRequested, self,
                     [self] { tamber::PageRoute::close(self); });
    return page;
}

}  // namespace

const QList<BundledLicense>& bundledLicenses() {
    // A function-local static, so the table is built once, on the first call, and the returned
    // reference stays valid for the rest of the program. The font and icon licences use their own
    // resource paths instead of licensePath.
    static const QList<BundledLicense> licenses{
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0"), licensePath(QStringLiteral("qt.txt"))},
        {QStringLiteral("QCoro"), QStringLiteral("MIT"), licensePath(QStringLiteral("qcoro.txt"))},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause"),
         licensePath(QStringLiteral("qtkeychain.txt"))},
        {QStringLiteral("SQLite"), QStringLiteral("Public Domain"),
         licensePath(QStringLiteral("sqlite.txt"))},
        {QStringLiteral("libsndfile"), QStringLiteral("LGPL-2.1"),
         licensePath(QStringLiteral("libsndfile.txt"))},
        {QStringLiteral("FLAC"), QStringLiteral("BSD-3-Clause"),
         licensePath(QStringLiteral("flac.txt"))},
        {QStringLiteral("Ogg"), QStringLiteral("BSD-3-Clause"),
         licensePath(QStringLiteral("ogg.txt"))},
        {QStringLiteral("Vorbis"), QStringLiteral("BSD-3-Clause"),
         licensePath(QStringLiteral("vorbis.txt"))},
        {QStringLiteral("Opus"), QStringLiteral("BSD-3-Clause"),
         licensePath(QStringLiteral("opus.txt"))},
        {QStringLiteral("mpg123"), QStringLiteral("LGPL-2.1"),
         licensePath(QStringLiteral("mpg123.txt"))},
        {QStringLiteral("LAME"), QStringLiteral("LGPL-2.0"),
         licensePath(QStringLiteral("lame.txt"))},
        {QStringLiteral("Inter (Schrift)"), QStringLiteral("OFL-1.1"),
         QStringLiteral(":/tamber_components/fonts/LICENSE")},
        {QStringLiteral("Material Symbols (Icons)"), QStringLiteral("Apache-2.0"),
         QStringLiteral(":/tamber_components/icons/LICENSE")},
    };
    return licenses;
}

LicensesPage::LicensesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("licensesPage"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(12);
    QLabel* name = tamber::plainTextLabel(QStringLiteral("Parlo"), content);
    name->setFont(tamber::uiFont(22, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    // The version text comes from the build's package info; trimmed drops surrounding whitespace.
    QLabel* version = tamber::plainTextLabel(
        tamber::appVersionText(AppInfoBloc::buildPackageInfo()).trimmed(), content);
    version->setFont(tamber::uiFont(12));
    version->setAlignment(Qt::AlignCenter);
    tamber::makeSecondaryText(version);
    column->addWidget(version);
    QList<tamber::Tile*> tiles;
    for (const BundledLicense& entry : bundledLicenses()) {
        auto* tile = new tamber::Tile(
            {.title = entry.name, .subtitle = entry.license, .showArrow = true}, content);
        tile->setObjectName(QStringLiteral("licenseTile"));
        // The lambdas keep their own copy of entry, so the route can still build the page after
        // the loop variable is gone; using tile as context ties the connection to the tile.
        connect(tile, &tamber::Tile::tapped, tile, [tile, entry] {
            tamber::PageRoute::open(tile, [entry](QWidget* pageParent) -> QWidget* {
                return new LicenseTextPage(entry, pageParent);
            });
        });
        tiles.append(tile);
    }
    column->addWidget(new tamber::TileCard(tiles, content));
    pageWithHeader(this, QStringLiteral("Lizenzen"),
                   {new tamber::LimitedContainer(content, kListWidth, 16)});
}

LicenseTextPage::LicenseTextPage(const BundledLicense& entry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("licenseTextPage"));
    QFile file(entry.textPath);
    // A missing or unreadable resource yields an empty text, so the page still opens, just blank.
    const QString text =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    QLabel* label = tamber::plainTextLabel(text, nullptr);
    label->setObjectName(QStringLiteral("licenseText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The system's fixed-width font at 11 pixels keeps the column layouts of the licence texts
    // aligned.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    label->setFont(font);
    pageWithHeader(this, entry.name, {new tamber::LimitedContainer(label, kListWidth, 16)});
}

}  // namespace parlo
