#include "parlo_app/widgets/desktop_container.h"

#include <QVBoxLayout>

namespace parlo {

DesktopContainer::DesktopContainer(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new DesktopHeader({.settings = options.settings, .home = options.home}, this);
    connect(header_, &DesktopHeader::settingsRequested, this, &DesktopContainer::settingsRequested);
    connect(header_, &DesktopHeader::homeRequested, this, &DesktopContainer::homeRequested);
    layout->addWidget(header_);
    page_ = new tamber::PageContainer({.header = {.title = options.title,
                                                  .actions = std::move(options.actions),
                                                  .back = options.back},
                                       .body = std::move(options.body)},
                                      this);
    connect(page_->header(), &tamber::PageHeader::backRequested, this,
            &DesktopContainer::backRequested);
    layout->addWidget(page_, 1);
}

LoginDesktopContainer::LoginDesktopContainer(const QString& title, std::vector<QWidget*> body,
                                             QWidget* parent)
    : DesktopContainer(
          {.title = title, .back = true, .settings = true, .home = true, .body = std::move(body)},
          parent) {}

}  // namespace parlo
