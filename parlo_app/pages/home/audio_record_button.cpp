#include "parlo_app/pages/home/audio_record_button.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_native_tools/audio/parlo_audio_vu_meter.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QPainter>
#include <QRegion>

namespace parlo {

namespace {
constexpr int kIconSize = 24;

// The round face of the button: its fill, the level square and the icon on top.
class RecordButtonFace : public QWidget {
public:
    // Only remembers the button, which is still being built when the face is made.
    explicit RecordButtonFace(const AudioRecordButton& button) : button_(button) {
        setFixedSize(AudioRecordButton::kSize, AudioRecordButton::kSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(button_.background());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    const AudioRecordButton& button_;
};
}  // namespace

AudioRecordButton::AudioRecordButton(DictationBloc& dictation, QWidget* parent)
    : tamber::SimpleTappable(new RecordButtonFace(*this), parent), dictation_(dictation) {
    setObjectName(QStringLiteral("audioRecordButton"));
    setFixedSize(kSize, kSize);
    // The transcript is typed where the keyboard focus is, which after a click here may be
    // Parlo's own window: a space in the text must not press this button again.
    setFocusPolicy(Qt::NoFocus);
    vuMeter_ = new ParloAudioVuMeter(levels_, child_);
    vuMeter_->setObjectName(QStringLiteral("recordVuMeter"));
    vuMeter_->setMask(QRegion(vuMeter_->rect(), QRegion::Ellipse));
    vuMeter_->hide();
    icon_ = new tamber::SymbolIcon(QStringLiteral("mic_off"), kIconSize, child_);
    icon_->setColor(Qt::white);
    icon_->move((kSize - kIconSize) / 2, (kSize - kIconSize) / 2);
    icon_->raise();

    tamber::observe(this, dictation.controller().amplitudes(),
                    [this](const std::optional<QList<double>>& levels) {
                        if (levels) {
                            levels_.add(*levels);
                        }
                    });
    connect(this, &SimpleTappable::tapped, this, [this] {
        if (recording_) {
            tamber::unawaited(dictation_.stopRecording(), QStringLiteral("stopping the dictation"));
        } else {
            tamber::unawaited(dictation_.startRecording(),
                              QStringLiteral("starting the dictation"));
        }
    });
    setRecording(false);
}

void AudioRecordButton::setRecording(bool recording) {
    recording_ = recording;
    setToolTip(recording ? QStringLiteral("Aufnahme stoppen") : QStringLiteral("Aufnahme starten"));
    icon_->setName(iconName());
    vuMeter_->setVisible(recording);
    child_->update();
}

QString AudioRecordButton::iconName() const {
    return recording_ ? QStringLiteral("mic") : QStringLiteral("mic_off");
}

QColor AudioRecordButton::background() const {
    QColor color = recording_ ? QColor(Qt::green) : QColor(Qt::red);
    color.setAlphaF(recording_ ? 0.7 : 0.3);
    return color;
}

}  // namespace parlo
