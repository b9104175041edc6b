/*
 * Builds the history page: a hotkey-handling wrapper around a holder widget, whose authenticated
 * frame shows the history list in a width-limited column between two gaps, with the recording bar
 * card as its footer. After the frame exists, the dictation bloc is handed the frame's scroll area
 * as the history recording list.
 */
#include "parlo_app/pages/history/history_page.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_app/pages/history/history_sliver_list.h"
#include "parlo_app/pages/home/recording_container.h"
#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "tamber_components/page.h"

#include <QVBoxLayout>

namespace parlo {

namespace {
// Largest width and the padding that tamber::LimitedContainer gets for the list column.
constexpr int kListWidth = 800;
constexpr int kListPadding = 16;
}  // namespace

HistoryPage::HistoryPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame and the hotkey handler first, so that the parts below find the providers.
    auto* holder = new QWidget;
    auto* handled =
        new HotkeyFocusHandled(holder, AppSettingsBloc::of(this), DictationBloc::of(this), this);
    layout->addWidget(handled);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);

    auto* listSliver = new QWidget(holder);
    // No session id, so the list shows the stored recordings of every session.
    list_ = new HistorySliverList(std::nullopt, listSliver);
    auto* listLayout = new QVBoxLayout(listSliver);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(
        new tamber::LimitedContainer(list_, kListWidth, kListPadding, listSliver));
    QWidget* card = recordingBarCard(holder);
    // findChild gives the first RecordingContainer below the card, or null when there is none;
    // recordingBar() returns it as found.
    bar_ = card->findChild<RecordingContainer*>();
    frame_ = new AuthenticatedDesktopContainer(
        {.title = QStringLiteral("Historie"),
         .state = NavigationState::history,
         .body = {new tamber::SliverGap(16), listSliver, new tamber::SliverGap(16)},
         .reverse = true,
         .footer = card},
        holder);
    holderLayout->addWidget(frame_);
    // Needs the finished frame, because the scroll area comes from the frame's page.
    DictationBloc::of(this).attachRecordingList(DictationBloc::RecordingList::history,
                                                frame_->page()->scrollArea());
}

}  // namespace parlo
