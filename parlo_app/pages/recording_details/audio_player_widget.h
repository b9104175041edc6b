#pragma once

#include "parlo_native_tools/audio/parlo_audio_player.h"
#include "tamber_utils/reactive/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QSlider;

namespace tamber {
class Tappable;
class SymbolIcon;
}  // namespace tamber

namespace parlo {

using PlayerTime = std::optional<std::chrono::milliseconds>;

// A duration as hours:minutes:seconds without fractions, e.g. "0:00:07".
QString formatPlayerDuration(std::chrono::milliseconds duration);
// "position / duration" once the position is known (an unknown duration shows as empty), the
// duration alone when only it is known, else empty.
QString playerTimeText(PlayerTime position, PlayerTime duration);
// position ÷ duration while the position lies inside the recording (at least 1 ms, before the
// end); 0 otherwise.
double playerSliderValue(PlayerTime position, PlayerTime duration);
// Where a slider value of 0 to 1 seeks to; none while the duration is unknown.
PlayerTime playerSeekTarget(double value, PlayerTime duration);

// Play/pause, a seek slider and the time for one loaded player. It follows the player's
// events for as long as it lives; the player may go away first (it is owned elsewhere).
class AudioPlayerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderSteps = 1000;

    explicit AudioPlayerWidget(ParloAudioPlayer& player, QWidget* parent = nullptr);

    PlayerState state() const { return state_; }
    PlayerTime position() const { return position_; }
    PlayerTime duration() const { return duration_; }

    QWidget* playButton() const;
    QSlider* slider() const { return slider_; }
    QLabel* timeLabel() const { return time_; }

    // Seeks to a slider value of 0 to 1, as moving the slider does.
    void seekTo(double value);

private:
    QCoro::Task<> readInitialTimes();
    QCoro::Task<> togglePlayback();
    void refresh();

    QPointer<ParloAudioPlayer> player_;
    PlayerState state_;
    PlayerTime duration_;
    PlayerTime position_;
    tamber::Tappable* button_;
    tamber::SymbolIcon* buttonIcon_;
    QSlider* slider_;
    QLabel* time_;
    std::vector<tamber::Subscription> subscriptions_;
};

}  // namespace parlo
