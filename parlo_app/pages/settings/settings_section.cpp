/*
 * Lays out one settings section: a SectionHeader with the title above a TileCard holding the given
 * tiles, spaced 8 apart with no margins. The title is also stored as the dynamic property
 * sectionTitle, which property() can read back.
 */
#include "parlo_app/pages/settings/settings_section.h"

#include "tamber_components/page.h"

#include <QVBoxLayout>

namespace parlo {

SettingsSection::SettingsSection(const QString& title, const QList<tamber::Tile*>& tiles,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settingsSection"));
    setProperty("sectionTitle", title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new tamber::SectionHeader(title, this));
    layout->addWidget(new tamber::TileCard(tiles, this));
}

}  // namespace parlo
