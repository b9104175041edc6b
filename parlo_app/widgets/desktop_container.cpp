#include "parlo_app/widgets/desktop_container.h"

#include <QVBoxLayout>

namespace parlo {

DesktopContainer::DesktopContainer(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new DesktopHeader(nullptr, std::move(options.settingsAction),
                                std::move(options.homeAction), this);
    layout->addWidget(header_);
    tamber::PageContainer::Options page;
    page.title = options.title;
    page.actions = std::move(options.actions);
    page.backAction = std::move(options.backAction);
    page.body = std::move(options.body);
    page_ = new tamber::PageContainer(std::move(page), this);
    layout->addWidget(page_, 1);
}

LoginDesktopContainer::LoginDesktopContainer(const QString& title, std::function<void()> back,
                                             std::vector<QWidget*> body,
                                             std::function<void()> showSettings,
                                             std::function<void()> showOverview, QWidget* parent)
    : DesktopContainer(Options{title,
                               {},
                               std::move(back),
                               std::move(showSettings),
                               std::move(showOverview),
                               std::move(body)},
                       parent) {}

}  // namespace parlo
