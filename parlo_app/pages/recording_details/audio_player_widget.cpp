/*
 * Shows play/pause, a seek slider and the time for one ParloAudioPlayer. The widget keeps its own
 * copies of state, duration and position. They are fed by the player's event subscriptions, by one
 * initial query of both times, and by its own toggle and seek. Every change ends in refresh, which
 * redraws the button, slider and label from these copies. The player is held by a QPointer, and
 * each coroutine checks the widget and the player again after an await.
 */
#include "parlo_app/pages/recording_details/audio_player_widget.h"

#include "tamber_components/buttons.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <QtDebug>

#include <cmath>

namespace parlo {

using std::chrono::milliseconds;

QString formatPlayerDuration(milliseconds duration) {
    // Negative input clamps to 0 and integer division drops fractions. For example, 3 723 500 ms
    // becomes 3723 s and then "1:02:03". Hours are neither padded nor wrapped.
    const qint64 seconds = std::max<qint64>(0, duration.count()) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString playerTimeText(PlayerTime position, PlayerTime duration) {
    // Once the position is known the separator is always written, so an unknown duration gives
    // e.g. "0:00:05 / ".
    if (position) {
        return formatPlayerDuration(*position) + QStringLiteral(" / ") +
               (duration ? formatPlayerDuration(*duration) : QString());
    }
    return duration ? formatPlayerDuration(*duration) : QString();
}

double playerSliderValue(PlayerTime position, PlayerTime duration) {
    // Unknown times, positions under 1 ms and positions at or past the end all give 0. A zero
    // duration never reaches the division, because any position of 1 ms or more is >= 0. For
    // example, 30 000 of 120 000 ms gives 0.25.
    if (!position || !duration || position->count() < 1 || *position >= *duration) {
        return 0.0;
    }
    return double(position->count()) / double(duration->count());
}

PlayerTime playerSeekTarget(double value, PlayerTime duration) {
    if (!duration) {
        return std::nullopt;
    }
    // Rounded to whole milliseconds, e.g. 0.25 of 120 000 ms gives 30 000 ms; the value itself is
    // not clamped.
    return milliseconds(std::llround(value * double(duration->count())));
}

namespace {
// A click on the groove jumps there instead of paging towards it.
class JumpingSliderStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // This hint names the mouse buttons that set the slider straight to the clicked point;
        // every other hint keeps the base style's answer.
        if (hint == SH_Slider_AbsoluteSetButtons) {
            return Qt::LeftButton;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
}  // namespace

AudioPlayerWidget::AudioPlayerWidget(ParloAudioPlayer& player, QWidget* parent)
    : QWidget(parent), player_(&player), state_(player.state()) {
    setObjectName(QStringLiteral("audioPlayer"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 14, 6);
    row->setSpacing(8);

    buttonIcon_ = new tamber::SymbolIcon(QStringLiteral("play_arrow"), 28);
    auto* frame = new QWidget;
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(buttonIcon_);
    // The icon is kept in buttonIcon_ so refresh can switch its symbol between play and pause.
    button_ = new tamber::Tappable(frame, this);
    button_->setScaleOnPress(true);
    button_->setObjectName(QStringLiteral("playPauseButton"));
    button_->setFixedSize(40, 40);
    connect(button_, &tamber::SimpleTappable::tapped, this, [this] {
        tamber::unawaited(togglePlayback(), QStringLiteral("Playing the recording"));
    });
    row->addWidget(button_);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("playerSlider"));
    auto* style = new JumpingSliderStyle;
    // Parented to the slider, which owns it, because setStyle does not take ownership of the
    // style.
    style->setParent(slider_);
    slider_->setStyle(style);
    // With 1000 steps, a slider value of 250 stands for 0.25 of the duration. When actionTriggered
    // fires, sliderPosition already holds the new place but value does not.
    slider_->setRange(0, kSliderSteps);
    slider_->setCursor(Qt::PointingHandCursor);
    // Every user move (drag, click, keys) seeks; values set from the player do not.
    connect(slider_, &QSlider::actionTriggered, this,
            [this] { seekTo(double(slider_->sliderPosition()) / kSliderSteps); });
    connect(slider_, &QSlider::sliderReleased, this, &AudioPlayerWidget::refresh);
    row->addWidget(slider_, 1);

    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("playerTime"));
    time_->setFont(tamber::uiFont(16));
    row->addWidget(time_);

    // Each listener stores the new value and refreshes; the subscriptions live in subscriptions_
    // and end with the widget.
    subscriptions_.push_back(player.onDurationChanged().listen([this](milliseconds duration) {
        duration_ = duration;
        refresh();
    }));
    subscriptions_.push_back(player.onPositionChanged().listen([this](milliseconds position) {
        position_ = position;
        refresh();
    }));
    subscriptions_.push_back(player.onPlayerStateChanged().listen([this](PlayerState state) {
        state_ = state;
        refresh();
    }));
    // On completion the widget resets itself to stopped at zero, so the slider and the time go
    // back to the start.
    subscriptions_.push_back(player.onPlayerComplete().listen([this](std::monostate) {
        state_ = PlayerState::stopped;
        position_ = milliseconds(0);
        refresh();
    }));
    refresh();
    // Started after the first refresh, so the empty state shows until the answers arrive.
    tamber::unawaited(readInitialTimes(), QStringLiteral("Reading the player's times"));
}

QWidget* AudioPlayerWidget::playButton() const {
    return button_;
}

QCoro::Task<> AudioPlayerWidget::readInitialTimes() {
    // self notices if the widget is deleted during an await; player_ is checked again because the
    // player may go away meanwhile.
    QPointer self(this);
    if (!player_) {
        co_return;
    }
    const PlayerTime duration = co_await player_->getDuration();
    if (!self || !player_) {
        co_return;
    }
    // After this await only self is checked, because the player is not used again.
    const PlayerTime position = co_await player_->getCurrentPosition();
    if (!self) {
        co_return;
    }
    // An event that came meanwhile is newer than what was asked.
    if (!duration_) {
        duration_ = duration;
    }
    if (!position_) {
        position_ = position;
    }
    refresh();
}

QCoro::Task<> AudioPlayerWidget::togglePlayback() {
    QPointer self(this);
    // A local guarded copy, so the coroutine keeps its own check on the player.
    QPointer player = player_;
    if (!player) {
        co_return;
    }
    // Play or pause is chosen from the widget's copy of the state, read before the await.
    const bool playing = state_ == PlayerState::playing;
    try {
        if (playing) {
            co_await player->pause();
        } else {
            co_await player->resume();
        }
    } catch (const AudioError& error) {
        // On failure the stored state is left unchanged and the error is only logged.
        qWarning() << "The recording cannot be played:" << error.message();
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Set directly, so the button flips as soon as the call returns; a later state event
    // overwrites it.
    state_ = playing ? PlayerState::paused : PlayerState::playing;
    refresh();
}

void AudioPlayerWidget::seekTo(double value) {
    const PlayerTime target = playerSeekTarget(value, duration_);
    if (!target || !player_) {
        // Nothing to seek in yet: the slider goes back to where playback is.
        QMetaObject::invokeMethod(this, &AudioPlayerWidget::refresh, Qt::QueuedConnection);
        return;
    }
    // The position is set before the seek completes, so the slider and the time jump at once; a
    // later position event replaces it.
    position_ = *target;
    refresh();
    // The coroutine takes the player as a QPointer by value and captures nothing of the widget, so
    // it can finish after the widget is gone.
    auto seek = [](QPointer<ParloAudioPlayer> player, milliseconds to) -> QCoro::Task<> {
        try {
            if (player) {
                co_await player->seek(to);
            }
        } catch (const AudioError& error) {
            qWarning() << "Seeking in the recording failed:" << error.message();
        }
    };
    tamber::unawaited(seek(player_, *target), QStringLiteral("Seeking in the recording"));
}

void AudioPlayerWidget::refresh() {
    const bool playing = state_ == PlayerState::playing;
    buttonIcon_->setName(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    button_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Abspielen"));
    button_->setAccessibleName(button_->toolTip());
    // While the user holds the handle, the value is left alone; the blocker keeps this
    // programmatic change from emitting the slider's signals.
    if (!slider_->isSliderDown()) {
        const QSignalBlocker blocker(slider_);
        // For example, 30 000 of 120 000 ms gives 0.25, which becomes 250.
        slider_->setValue(int(std::lround(playerSliderValue(position_, duration_) * kSliderSteps)));
    }
    time_->setText(playerTimeText(position_, duration_));
}

}  // namespace parlo
