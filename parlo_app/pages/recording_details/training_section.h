#pragma once

#include "parlo_app/blocs/recording_details/submit_for_training_modal.h"
#include "parlo_db/ids/recording_enums.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace parlo {

class RecordingDetailsController;

// The submission's content by its state: send, sending, sent (with "done") or failed (with
// a retry).
class TrainingSubmissionView : public QWidget {
    Q_OBJECT
public:
    explicit TrainingSubmissionView(SubmitForTrainingModal& submission, QWidget* parent = nullptr);

Q_SIGNALS:
    // "Done" after a successful submission.
    void doneRequested();

private:
    void rebuild(SubmitForTrainingModalState state, const std::optional<QString>& errorText);
    void submit();

    QPointer<SubmitForTrainingModal> submission_;
    QWidget* body_ = nullptr;
};

// The training release of the recording: a marker once it is decided, else the submission.
// A submission that succeeded here keeps its confirmation (and "done") although the row has
// turned submitted meanwhile. Rebuilt only when what it shows changes, not on every
// republished row.
class TrainingSection : public QWidget {
    Q_OBJECT
public:
    explicit TrainingSection(RecordingDetailsController& controller, QWidget* parent = nullptr);

Q_SIGNALS:
    void doneRequested();

private:
    enum class Shown { submission, submitted, cancelled };
    void rebuild(Shown shown);

    QPointer<RecordingDetailsController> controller_;
    std::optional<Shown> shown_;
    QWidget* body_ = nullptr;
};

}  // namespace parlo
