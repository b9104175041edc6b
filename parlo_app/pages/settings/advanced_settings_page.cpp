#include "parlo_app/pages/settings/advanced_settings_page.h"

#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/page.h"
#include "tamber_components/page_route.h"

#include <QVBoxLayout>

#include <utility>

namespace parlo {

AdvancedSettingsPage::AdvancedSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("advancedSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DesktopHeader(DesktopHeader::Options{}, this));
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("advancedSettingsPlaceholder"));
    // Filled in field by field: from designated initialisers GCC 12 reports the header's
    // empty action list as maybe uninitialised in optimised builds.
    tamber::PageContainer::Options options;
    options.header.title = QStringLiteral("Erweiterte Einstellungen");
    options.header.back = true;
    options.body = {placeholder};
    auto* page = new tamber::PageContainer(std::move(options), this);
    layout->addWidget(page, 1);
    connect(page->header(), &tamber::PageHeader::backRequested, this,
            [this] { tamber::PageRoute::close(this); });
}

}  // namespace parlo
