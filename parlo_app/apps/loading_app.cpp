#include "parlo_app/apps/loading_app.h"

#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/misc.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parlo {

namespace {
QWidget* loadingHome(const QString& failure) {
    auto* home = new QWidget;
    auto* layout = new QVBoxLayout(home);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopHeader({}, home));
    layout->addStretch(1);
    if (failure.isEmpty()) {
        auto* spinner = new tamber::ProgressSpinner(home);
        spinner->setObjectName(QStringLiteral("loadingIndicator"));
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        auto* message = new QLabel(
            QStringLiteral("Parlo konnte nicht gestartet werden.\n") + failure, home);
        message->setObjectName(QStringLiteral("loadingFailure"));
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        message->setContentsMargins(24, 0, 24, 0);
        layout->addWidget(message);
    }
    layout->addStretch(1);
    return home;
}
}  // namespace

LoadingApp::LoadingApp(const QString& failure, QWidget* parent)
    : ParloApp(loadingHome(failure), parent) {
    setObjectName(QStringLiteral("loadingApp"));
}

}  // namespace parlo
