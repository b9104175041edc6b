/*
 * Builds the signed-in home page and rebuilds it whenever the settings switch its layout type. The
 * constructor observes the app settings. build drops the previous content, wraps a fresh page in
 * the hotkey handler, and fills it for one of two layouts. The small layout gets the recording bar
 * with a history button. The expanded layout gets a scrollable list of this session's recordings
 * above the bar on its card. bar_ and list_ are reassigned on each build, so the accessors report
 * the widgets of the current layout.
 */
#include "parlo_app/pages/home/home_page.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/history/history_sliver_list.h"
#include "parlo_app/pages/home/recording_container.h"
#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "parlo_app/widgets/desktop_header.h"
#include "parlo_app/widgets/window_drag.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/page.h"
#include "tamber_components/theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace parlo {

namespace {
constexpr int kListWidth = 800;
constexpr int kListPadding = 16;
}  // namespace

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    installWindowDrag(this);
    AppSettingsBuilder::observe(this, [this](const std::optional<AppSettings>& settings) {
        // Missing settings fall back to the default AppSettings. Rebuilding only when the type
        // differs keeps the page from being torn down by unrelated settings changes.
        const HomePageType type = settings.value_or(AppSettings()).homePageType();
        if (type != type_) {
            build(type);
        }
    });
}

void HomePage::build(HomePageType type) {
    type_ = type;
    // On the first build content_ is null, and deleting a null pointer does nothing.
    delete content_;
    auto* page = new QWidget;
    page->setObjectName(type == HomePageType::small ? QStringLiteral("smallHomeLayout")
                                                    : QStringLiteral("expandedHomeLayout"));
    content_ =
        new HotkeyFocusHandled(page, AppSettingsBloc::of(this), DictationBloc::of(this), this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(signedInHeader(NavigationState::home, page));
    if (type == HomePageType::small) {
        column->addSpacing(8);
        auto* barRow = new QWidget(page);
        auto* barLayout = new QVBoxLayout(barRow);
        barLayout->setContentsMargins(8, 0, 8, 0);
        bar_ = new RecordingContainer({.historyButton = true}, barRow);
        barLayout->addWidget(bar_);
        column->addWidget(barRow);
        column->addStretch(1);
        // The small layout has no list, so list_ is cleared before the early return.
        list_ = nullptr;
        return;
    }
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("homeRecordingList"));
    tamber::styleScrollArea(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 16, 0, 8);
    bodyLayout->setSpacing(0);
    // The stretch takes up the free space above the list, so a short list sits at the bottom next
    // to the bar.
    bodyLayout->addStretch(1);
    auto* list = new HistorySliverList(RecordingsBloc::of(this).appSession().id, body);
    bodyLayout->addWidget(new tamber::LimitedContainer(list, kListWidth, kListPadding, body));
    tamber::anchorToEnd(scroll);
    column->addWidget(scroll, 1);
    list_ = scroll;
    DictationBloc::of(this).attachRecordingList(DictationBloc::RecordingList::home, scroll);
    QWidget* card = recordingBarCard(page);
    // recordingBarCard returns only its outer widget, so the bar is found by type. Its card builds
    // exactly one RecordingContainer, so the match is unambiguous.
    bar_ = card->findChild<RecordingContainer*>();
    column->addWidget(card);
}

}  // namespace parlo
