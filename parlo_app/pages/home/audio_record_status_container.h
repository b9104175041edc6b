#pragma once

#include "parlo_app/blocs/dictation/dictation_types.h"

#include <QWidget>

class QStackedLayout;

namespace parlo {

class AmplitudeHistory;
class DictationBloc;
class RecordingInstruction;
class RecordingStatusText;
class RecordingTime;

// The middle of the recording bar: the instruction while nothing has happened yet, otherwise
// the level graph above the status text and the recording time.
class AudioRecordStatusContainer : public QWidget {
    Q_OBJECT
public:
    AudioRecordStatusContainer(DictationBloc& dictation, QWidget* parent);

    // The bar passes whether a recording runs.
    void setRecording(bool recording);
    bool showsInstruction() const;

    RecordingInstruction* instruction() const { return instruction_; }
    AmplitudeHistory* amplitudeHistory() const { return amplitudes_; }
    RecordingStatusText* statusText() const { return status_; }
    RecordingTime* time() const { return time_; }

private:
    void showStatus(DictationRecordingStatus status);

    bool recording_ = false;
    DictationRecordingStatus currentStatus_ = DictationRecordingStatus::initial;
    QStackedLayout* stack_;
    RecordingInstruction* instruction_;
    QWidget* progress_;
    AmplitudeHistory* amplitudes_;
    RecordingStatusText* status_;
    RecordingTime* time_;
};

}  // namespace parlo
