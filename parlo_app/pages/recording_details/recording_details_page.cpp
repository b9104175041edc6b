/*
 * Hosts the recording details inside the signed-in frame, which has a custom back. The page
 * observes the RecordingDetailsBloc's controller and swaps its body between a spinner, while there
 * is none, and a RecordingDetailsContent for the current controller. Leaving by back or by done
 * goes back in the navigation and clears the bloc's data; the destructor clears it too.
 */
#include "parlo_app/pages/recording_details/recording_details_page.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/blocs/recording_details/recording_details_bloc.h"
#include "parlo_app/pages/recording_details/recording_details_content.h"
#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_utils/reactive/observe.h"

#include <QVBoxLayout>

namespace parlo {

RecordingDetailsPage::RecordingDetailsPage(QWidget* parent)
    : QWidget(parent), bloc_(&RecordingDetailsBloc::of(parent)) {
    setObjectName(QStringLiteral("recordingDetailsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    container_ =
        new AuthenticatedDesktopContainer({.title = QStringLiteral("Fürs Training freigeben"),
                                           .state = NavigationState::recordingDetails,
                                           .customBack = true},
                                          this);
    layout->addWidget(container_);
    // With customBack set, back from the container is routed to leave.
    connect(container_, &AuthenticatedDesktopContainer::backRequested, this,
            &RecordingDetailsPage::leave);

    // One body that fills the visible height, so the progress indicator sits in the middle.
    host_ = new QWidget;
    host_->setObjectName(QStringLiteral("recordingDetailsBody"));
    auto* hostLayout = new QVBoxLayout(host_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = static_cast<QVBoxLayout*>(container_->page()->bodyColumn()->layout());
    // host_ goes first in the body column with stretch 1, and the last item's stretch drops to 0,
    // so host_ takes the spare height.
    column->insertWidget(0, host_, 1);
    column->setStretch(column->count() - 1, 0);

    tamber::observe(this, bloc_->controller(), [this](RecordingDetailsController*) {
        // The delivered pointer may be gone already; the bloc's current one
        // is alive as long as it is published.
        showController(bloc_ ? bloc_->controller().value() : nullptr);
    });
}

RecordingDetailsPage::~RecordingDetailsPage() {
    // Also cancels a load still running for this page.
    if (bloc_) {
        bloc_->clearData();
    }
}

RecordingDetailsContent* RecordingDetailsPage::content() const {
    return content_;
}

void RecordingDetailsPage::showController(RecordingDetailsController* controller) {
    // Nothing is rebuilt while something is shown for the same controller, null included.
    if (shown_ && controller == shownController_) {
        return;
    }
    shownController_ = controller;
    // The previous content or spinner is deleted before the new body is built.
    delete shown_;
    if (controller) {
        auto* content = new RecordingDetailsContent(*controller, host_);
        connect(content, &RecordingDetailsContent::doneRequested, this,
                &RecordingDetailsPage::leave);
        content_ = content;
        shown_ = content;
        host_->layout()->addWidget(content);
    } else {
        auto* spinner = new tamber::ProgressSpinner(host_);
        spinner->setObjectName(QStringLiteral("recordingLoadingIndicator"));
        shown_ = spinner;
        // Stretch 1 with centring puts the spinner in the middle of the body.
        static_cast<QVBoxLayout*>(host_->layout())->addWidget(spinner, 1, Qt::AlignCenter);
    }
}

void RecordingDetailsPage::leave() {
    // Navigation goes back first, then the bloc's data is cleared; the destructor clears it again
    // when the page is destroyed.
    NavigationBloc::of(this).goBack();
    if (bloc_) {
        bloc_->clearData();
    }
}

}  // namespace parlo
