#pragma once

#include "tamber_components/buttons.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QList>

namespace parlo {

class DictationBloc;
class ParloAudioVuMeter;

// The round record button: a crossed-out microphone on red while idle (a click starts a
// dictation), a microphone over the live level square on green while recording (a click
// stops it).
class AudioRecordButton : public tamber::SimpleTappable {
    Q_OBJECT
public:
    static constexpr int kSize = 48;

    AudioRecordButton(DictationBloc& dictation, QWidget* parent);

    // The bar passes whether a recording runs.
    void setRecording(bool recording);
    bool isRecording() const { return recording_; }
    ParloAudioVuMeter* vuMeter() const { return vuMeter_; }
    QString iconName() const;

    // The fill behind the icon for the current state.
    QColor background() const;

private:
    DictationBloc& dictation_;
    bool recording_ = false;
    tamber::DataSubject<QList<double>> levels_{{}};
    ParloAudioVuMeter* vuMeter_;
    tamber::SymbolIcon* icon_;
};

}  // namespace parlo
