/*
 * Switches the middle of the recording bar between the instruction and a progress view held in one
 * stacked layout. The progress page shows the level graph above a row with the status text and the
 * elapsed time, each fed from the dictation controller's subjects. Which page shows depends on two
 * separate inputs: the controller's status, observed here, and the recording flag passed in
 * through setRecording. showStatus combines the latest value of each.
 */
#include "parlo_app/pages/home/audio_record_status_container.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/pages/home/amplitude_history.h"
#include "parlo_app/pages/home/recording_instruction.h"
#include "parlo_app/pages/home/recording_status_text.h"
#include "parlo_app/pages/home/recording_time.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace parlo {

AudioRecordStatusContainer::AudioRecordStatusContainer(DictationBloc& dictation, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("audioRecordStatusContainer"));
    DictationRecordingController& controller = dictation.controller();
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    instruction_ = new RecordingInstruction(this);
    stack_->addWidget(instruction_);

    progress_ = new QWidget(this);
    auto* column = new QVBoxLayout(progress_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    amplitudes_ = new AmplitudeHistory(controller.amplitudes(), progress_);
    column->addWidget(amplitudes_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    status_ = new RecordingStatusText(controller.status(), controller.transcribeError(), progress_);
    row->addWidget(status_, 1);
    DictationController& stopwatch = controller.controller();
    // The time source captures the stopwatch by reference, so the controller must outlive the time
    // widget.
    time_ = new RecordingTime([&stopwatch] { return stopwatch.elapsed(); }, dictation.isRecording(),
                              progress_);
    row->addWidget(time_);
    column->addLayout(row);
    stack_->addWidget(progress_);

    tamber::observe(this, controller.status(),
                    [this](DictationRecordingStatus status) { showStatus(status); });
}

void AudioRecordStatusContainer::setRecording(bool recording) {
    // A change of the flag alone brings no new status, so the view is re-evaluated with the
    // remembered one.
    recording_ = recording;
    showStatus(currentStatus_);
}

bool AudioRecordStatusContainer::showsInstruction() const {
    return stack_->currentWidget() == instruction_;
}

void AudioRecordStatusContainer::showStatus(DictationRecordingStatus status) {
    currentStatus_ = status;
    // The instruction shows only when the status is initial and no recording runs. For example, if
    // the status is initial but the flag already says recording, the progress page shows.
    const bool idle = status == DictationRecordingStatus::initial && !recording_;
    stack_->setCurrentWidget(idle ? static_cast<QWidget*>(instruction_) : progress_);
}

}  // namespace parlo
