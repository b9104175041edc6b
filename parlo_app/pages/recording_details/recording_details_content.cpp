/*
 * Lays out one opened recording from a RecordingDetailsController: a header with a download
 * action, a card with the audio player, an info line, the transcript editor and the training
 * section. All of it sits in a column limited to 800 wide. The player card and the info line
 * follow the controller's observable values. The transcript passes edits back to the controller
 * but takes its text only once. The controller is held by QPointer and checked inside the
 * callbacks.
 */
#include "parlo_app/pages/recording_details/recording_details_content.h"

#include "parlo_app/blocs/recording_details/recording_details_controller.h"
#include "parlo_app/pages/recording_details/audio_player_widget.h"
#include "parlo_app/pages/recording_details/training_section.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/buttons.h"
#include "tamber_components/dates.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/text_area.h"
#include "tamber_components/theme.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>

namespace parlo {

namespace {

constexpr int kContentMaxWidth = 800;
constexpr int kContentPadding = 16;

// The rounded surface the player sits on.
class PlayerCard : public QWidget {
public:
    // The card is at least 52 high, whatever content it holds.
    explicit PlayerCard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("playerCard"));
        setMinimumHeight(52);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Replaces the previous content. Deleting the old widget also takes it out of the layout; the
    // new one is reparented and added.
    void setContent(QWidget* content) {
        delete content_;
        content_ = content;
        content->setParent(this);
        layout()->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(c.border, 1));
        painter.setBrush(c.surface);
        // The half-pixel inset puts the 1-pixel border on whole pixels inside the widget, with
        // corners of radius 12.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QWidget* content_ = nullptr;
};

// Wraps child in a box with 12 above and below, centred in both directions.
QWidget* centred(QWidget* child) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

}  // namespace

QString recordingInfoText(const Recording& recording) {
    // The duration is cast to whole milliseconds, truncating any finer part.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(recording.duration).count();
    // The creation time is converted to local time before being formatted.
    return QStringLiteral("Erstellt am ") +
           tamber::buildDateTimeText(recording.createdAt.toLocalTime(),
                                     QStringLiteral("dd. MMMM yyyy, HH:mm")) +
           QStringLiteral(", Dauer: ") + QString::number(milliseconds) + QStringLiteral(" ms");
}

RecordingDetailsContent::RecordingDetailsContent(RecordingDetailsController& controller,
                                                 QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    setObjectName(QStringLiteral("recordingDetailsContent"));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* download = new tamber::Tappable(new tamber::SymbolIcon(QStringLiteral("download"), 20));
    download->setObjectName(QStringLiteral("downloadAction"));
    download->setScaleOnPress(true);
    download->setFixedSize(24, 24);
    download->setToolTip(QStringLiteral("Audiodatei speichern"));
    download->setAccessibleName(download->toolTip());
    // The controller is checked because the tap may come after it is deleted; this content is
    // passed to saveFile as its widget.
    connect(download, &tamber::SimpleTappable::tapped, this, [this] {
        if (controller_) {
            controller_->saveFile(this);
        }
    });
    column->addWidget(
        new tamber::SectionHeaderWithActions(QStringLiteral("Aufzeichnung"), {download}));
    column->addWidget(playerCard());
    column->addSpacing(8);

    auto* info = new QLabel;
    info->setObjectName(QStringLiteral("recordingInfo"));
    info->setFont(tamber::uiFont(12));
    info->setWordWrap(true);
    info->setContentsMargins(4, 0, 4, 0);
    tamber::makeSecondaryText(info);
    column->addWidget(info);

    column->addWidget(new tamber::PaddedSectionHeader(QStringLiteral("Transkript")));
    // Given its text once: the row republished after each save must not reset what the
    // user is typing (nor the caret).
    transcript_ = new tamber::StyledTextArea({.text = controller.text()});
    transcript_->setObjectName(QStringLiteral("transcriptField"));
    // Each edit goes straight to the controller; the connection ends when either side is deleted.
    connect(transcript_, &tamber::StyledTextArea::textEdited, &controller,
            &RecordingDetailsController::onTextChanged);
    column->addWidget(transcript_);
    column->addSpacing(16);

    auto* training = new TrainingSection(controller);
    // Forwarded signal to signal, so the page listens only to this content.
    connect(training, &TrainingSection::doneRequested, this,
            &RecordingDetailsContent::doneRequested);
    column->addWidget(training);
    column->addSpacing(32);

    auto* inner = new QWidget;
    inner->setLayout(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The inner column is limited to kContentMaxWidth and padded by kContentPadding on the page.
    outer->addWidget(new tamber::LimitedContainer(inner, kContentMaxWidth, kContentPadding, this));

    // The info line follows the row and the date language of the settings.
    auto refreshInfo = [this, info] {
        // Both observers ignore the value they are given and read the controller's current
        // recording, so they build the same text.
        if (controller_) {
            info->setText(recordingInfoText(controller_->recording().value()));
        }
    };
    // Both observers are tied to info, so they stop when the label is deleted.
    tamber::observe(info, controller.recording(),
                    [refreshInfo](const Recording&) { refreshInfo(); });
    AppSettingsBuilder::observe(
        info, AppSettingsBloc::of(this),
        [refreshInfo](const std::optional<AppSettings>&) { refreshInfo(); });

    // Messages from the training submission are shown as simple toasts.
    connect(&controller.submission(), &SubmitForTrainingModal::toastRequested, this,
            [](const QString& text) { tamber::ToastBuilder::showSimpleToast(text); });
}

// Builds the card and keeps its content in step with the controller's player: a spinner while
// there is none, and a fresh AudioPlayerWidget for each new player.
QWidget* RecordingDetailsContent::playerCard() {
    auto* card = new PlayerCard(this);
    // Shared by every call of the callback. It starts empty, which never equals a pointer, so the
    // first call always builds content, even for a null player.
    auto shown = std::make_shared<std::optional<ParloAudioPlayer*>>();
    tamber::observe(card, controller_->player(), [this, card, shown](ParloAudioPlayer*) {
        // Read from the controller, not the delivered value: a player published and released
        // within one turn must not be touched.
        ParloAudioPlayer* player = controller_ ? controller_->player().value() : nullptr;
        // For the same player again, the existing widget and its subscriptions are kept.
        if (*shown == player) {
            return;
        }
        *shown = player;
        if (player) {
            // setContent deletes the previous widget, ending its subscriptions to the old player.
            card->setContent(new AudioPlayerWidget(*player));
        } else {
            auto* spinner = new tamber::ProgressSpinner;
            spinner->setObjectName(QStringLiteral("playerLoadingIndicator"));
            card->setContent(centred(spinner));
        }
    });
    return card;
}

}  // namespace parlo
