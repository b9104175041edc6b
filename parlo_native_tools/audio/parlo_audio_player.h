#pragma once

#include "parlo_native_tools/audio/audio_types.h"
#include "tamber_utils/reactive/stream.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class QAudioSink;

namespace parlo {

class PcmSource;

enum class PlayerState { stopped, playing, paused, completed, disposed };
// What happens at the end of playback: `stop` keeps the source loaded (playing again starts
// from the beginning), `loop` starts over, `release` drops the decoded audio.
enum class ReleaseMode { release, loop, stop };

// Plays FLAC or WAV from a file or from memory: decoded with libsndfile off the main thread,
// played through QAudioSink on the default output. Main thread only.
class ParloAudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit ParloAudioPlayer(QObject* parent = nullptr);
    ~ParloAudioPlayer() override;

    // Load a source; completes with its duration. Fails naming the cause (missing file,
    // invalid audio, unsupported type). Stops what was playing.
    QCoro::Task<std::chrono::milliseconds> setSourceDeviceFile(QString path, QString mimeType);
    QCoro::Task<std::chrono::milliseconds> setSourceBytes(QByteArray bytes, QString mimeType);

    QCoro::Task<> resume();  // plays from the current position
    QCoro::Task<> pause();
    QCoro::Task<> stop();  // back to the start, source stays loaded
    QCoro::Task<> seek(std::chrono::milliseconds position);
    QCoro::Task<> dispose();
    QCoro::Task<std::optional<std::chrono::milliseconds>> getDuration() const;
    QCoro::Task<std::optional<std::chrono::milliseconds>> getCurrentPosition() const;
    void setReleaseMode(ReleaseMode mode) { releaseMode_ = mode; }

    PlayerState state() const { return state_; }
    ReleaseMode releaseMode() const { return releaseMode_; }
    std::optional<std::chrono::milliseconds> duration() const;
    std::optional<std::chrono::milliseconds> position() const;

    tamber::Stream<PlayerState> onPlayerStateChanged() const { return stateEvents_.stream(); }
    tamber::Stream<std::chrono::milliseconds> onDurationChanged() const {
        return durationEvents_.stream();
    }
    tamber::Stream<std::chrono::milliseconds> onPositionChanged() const {
        return positionEvents_.stream();
    }
    tamber::Stream<std::monostate> onPlayerComplete() const { return completeEvents_.stream(); }

private:
    QCoro::Task<std::chrono::milliseconds> load(std::function<QByteArray()> readBytes,
                                                QString mimeType);
    void checkUsable() const;
    void setState(PlayerState state);
    void startSink();
    void stopSink();
    void onSinkStateChanged();
    void finishPlayback();
    qint64 bytesPerSecond() const;
    qint64 frameBytes() const;

    PlayerState state_ = PlayerState::stopped;
    ReleaseMode releaseMode_ = ReleaseMode::release;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::shared_ptr<QByteArray> pcm_;
    PcmSource* source_ = nullptr;
    QAudioSink* sink_ = nullptr;
    qint64 sinkStartOffset_ = 0;  // byte offset of the audio where the sink started
    qint64 pausedOffset_ = 0;     // byte position while no sink runs
    quint64 loadGeneration_ = 0;
    QTimer positionTimer_;

    tamber::StreamController<PlayerState> stateEvents_;
    tamber::StreamController<std::chrono::milliseconds> durationEvents_;
    tamber::StreamController<std::chrono::milliseconds> positionEvents_;
    tamber::StreamController<std::monostate> completeEvents_;
};

}  // namespace parlo
