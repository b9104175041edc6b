/*
 * Builds the training-release area of the recording details page. TrainingSection watches the
 * controller's recording and its submission state, and shows either a status tile for a decided
 * release or a TrainingSubmissionView. That view watches the submission's state and error text and
 * rebuilds for each state: a send button, a spinner, a success message with "done", or an error
 * alert with a retry. Both widgets keep a single body_ child: they delete it and add a fresh one
 * to the column that their constructor installs. The view's "done" travels up through the
 * section's own doneRequested signal.
 */
#include "parlo_app/pages/recording_details/training_section.h"

#include "parlo_app/blocs/recording_details/recording_details_controller.h"
#include "tamber_components/buttons.h"
#include "tamber_components/fields.h"
#include "tamber_components/localizations.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"
#include "tamber_components/tiles.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace parlo {

namespace {

// A filled circle with a white symbol, marking how the release was decided.
class StatusMarker : public QWidget {
public:
    // The widget is fixed at 28×28 with 5 px margins on every side, which leaves exactly 18 px for
    // the 18 px symbol.
    StatusMarker(const QString& icon, bool positive, QWidget* parent = nullptr)
        : QWidget(parent), positive_(positive) {
        setFixedSize(28, 28);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(5, 5, 5, 5);
        auto* symbol = new tamber::SymbolIcon(icon, 18, this);
        symbol->setColor(Qt::white);
        layout->addWidget(symbol);
    }

protected:
    // Paints only the filled circle; the white symbol is a child widget drawn on top of it. The
    // colour is read from the theme on every paint: success when positive, destructive otherwise.
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(positive_ ? c.success : c.destructive);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool positive_;
};

// The marker is created without a parent and handed to the tile as its leading widget. The object
// name tells the submitted tile from the cancelled one.
QWidget* statusTile(const QString& icon, bool positive, const QString& text, QWidget* parent) {
    auto* tile = new tamber::Tile(
        {.leading = new StatusMarker(icon, positive), .title = text, .tappable = false}, parent);
    tile->setObjectName(positive ? QStringLiteral("trainingSubmittedTile")
                                 : QStringLiteral("trainingCancelledTile"));
    return tile;
}

// Installs the column on the widget. Both rebuild methods later reach it through layout(), so it
// must exist before their first rebuild.
QVBoxLayout* columnOf(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

}  // namespace

TrainingSubmissionView::TrainingSubmissionView(SubmitForTrainingModal& submission, QWidget* parent)
    : QWidget(parent), submission_(&submission) {
    setObjectName(QStringLiteral("trainingSubmission"));
    // The column is installed before observing starts because rebuild adds its body through
    // layout().
    columnOf(this);
    tamber::observeBoth(
        this, submission.state(), submission.errorText(),
        [this](SubmitForTrainingModalState state, const std::optional<QString>& errorText) {
            rebuild(state, errorText);
        });
}

// submission_ is a QPointer, so if the modal has been destroyed a click does nothing. The
// submission runs without being awaited; its result comes back through the observed state.
void TrainingSubmissionView::submit() {
    if (submission_) {
        tamber::unawaited(submission_->submitForTraining(),
                          QStringLiteral("Submitting the recording for training"));
    }
}

void TrainingSubmissionView::rebuild(SubmitForTrainingModalState state,
                                     const std::optional<QString>& errorText) {
    // Deleting nullptr on the first call does nothing. On later calls this removes the old body
    // together with its buttons and their connections.
    delete body_;
    body_ = new QWidget(this);
    QVBoxLayout* column = columnOf(body_);
    switch (state) {
        case SubmitForTrainingModalState::initial: {
            auto* send = new tamber::Button(
                {.label = QStringLiteral("Absenden"), .icon = QStringLiteral("arrow_forward")},
                body_);
            send->setObjectName(QStringLiteral("submitButton"));
            connect(send, &tamber::Button::clicked, this, &TrainingSubmissionView::submit);
            column->addWidget(send);
            break;
        }
        case SubmitForTrainingModalState::loading: {
            auto* spinner = new tamber::ProgressSpinner(body_);
            spinner->setObjectName(QStringLiteral("submittingIndicator"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
            break;
        }
        // Here the "done" button forwards its click straight to this view's doneRequested signal.
        case SubmitForTrainingModalState::success: {
            auto* message = new QLabel(
                QStringLiteral("Die Aufnahme wurde erfolgreich fürs Training eingereicht."), body_);
            message->setObjectName(QStringLiteral("submittedMessage"));
            message->setFont(tamber::uiFont(14, QFont::Bold));
            message->setWordWrap(true);
            column->addWidget(message);
            auto* done = new tamber::Button(
                {.label = tamber::ComponentsLocalizations::of(this).done()}, body_);
            done->setObjectName(QStringLiteral("doneButton"));
            connect(done, &tamber::Button::clicked, this, &TrainingSubmissionView::doneRequested);
            column->addWidget(done);
            break;
        }
        case SubmitForTrainingModalState::error: {
            // When no error text is published, the alert's detail line is an empty string.
            auto* alert = new tamber::Alert(QStringLiteral("Fehler beim Einreichen der Aufnahme."),
                                            errorText.value_or(QString()),
                                            tamber::AlertStyle::destructive, body_);
            alert->setObjectName(QStringLiteral("submitErrorAlert"));
            column->addWidget(alert);
            auto* retry = new tamber::Button({.label = QStringLiteral("Erneut versuchen")}, body_);
            retry->setObjectName(QStringLiteral("retryButton"));
            connect(retry, &tamber::Button::clicked, this, &TrainingSubmissionView::submit);
            column->addWidget(retry);
            break;
        }
    }
    layout()->addWidget(body_);
}

TrainingSection::TrainingSection(RecordingDetailsController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    setObjectName(QStringLiteral("trainingSection"));
    columnOf(this);
    // Each change to either the recording or the submission state maps to one of three Shown
    // values. rebuild then ignores repeats of the value already shown.
    tamber::observeBoth(this, controller.recording(), controller.submission().state(),
                        [this](const Recording& recording, SubmitForTrainingModalState state) {
                            // A successful submission wins over the row's status. For example,
                            // status submitted with state success keeps the confirmation, while
                            // status submitted with state initial shows the "submitted" tile. Any
                            // status other than waiting or submitted shows "cancelled".
                            if (state == SubmitForTrainingModalState::success ||
                                recording.status == RecordingStatus::waiting) {
                                rebuild(Shown::submission);
                            } else {
                                rebuild(recording.status == RecordingStatus::submitted
                                            ? Shown::submitted
                                            : Shown::cancelled);
                            }
                        });
}

void TrainingSection::rebuild(Shown shown) {
    // shown_ starts empty, so the first call always builds. Later republishes that map to the same
    // Shown value leave the current body and its view in place. Nothing is built once the
    // controller is gone.
    if (shown_ == shown || !controller_) {
        return;
    }
    shown_ = shown;
    delete body_;
    switch (shown) {
        case Shown::cancelled:
            body_ = statusTile(QStringLiteral("close"), false, QStringLiteral("Nicht freigegeben"),
                               this);
            break;
        case Shown::submitted:
            body_ = statusTile(QStringLiteral("check"), true,
                               QStringLiteral("Zum Training freigegeben"), this);
            break;
        case Shown::submission: {
            // Each time the section switches back to the submission, it gets a new view on the
            // controller's submission modal.
            auto* view = new TrainingSubmissionView(controller_->submission(), this);
            connect(view, &TrainingSubmissionView::doneRequested, this,
                    &TrainingSection::doneRequested);
            body_ = view;
            break;
        }
    }
    layout()->addWidget(body_);
}

}  // namespace parlo
