#include "parlo_app/pages/settings/advanced_settings_page.h"

#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/page.h"
#include "tamber_components/page_route.h"

#include <QVBoxLayout>

namespace parlo {

AdvancedSettingsPage::AdvancedSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("advancedSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DesktopHeader(DesktopHeader::Options{}, this));
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("advancedSettingsPlaceholder"));
    auto* page = new tamber::PageContainer(
        {.header = {.title = QStringLiteral("Erweiterte Einstellungen"), .back = true},
         .body = {placeholder}},
        this);
    layout->addWidget(page, 1);
    connect(page->header(), &tamber::PageHeader::backRequested, this,
            [this] { tamber::PageRoute::close(this); });
}

}  // namespace parlo
