#include "parlo_native_tools/audio/parlo_audio_player.h"

#include "parlo_native_tools/audio/audio_decoder.h"
#include "parlo_native_tools/audio/run_in_thread.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace parlo {

using namespace std::chrono_literals;

// Hands decoded PCM to the audio sink from a byte offset on.
class PcmSource : public QIODevice {
public:
    PcmSource(std::shared_ptr<const QByteArray> pcm, qint64 offset, QObject* parent)
        : QIODevice(parent), pcm_(std::move(pcm)), offset_(offset) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return std::max<qint64>(0, pcm_->size() - offset_) + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return offset_ >= pcm_->size(); }

protected:
    qint64 readData(char* data, qint64 maxLength) override {
        const qint64 n = std::clamp<qint64>(pcm_->size() - offset_, 0, maxLength);
        std::memcpy(data, pcm_->constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const QByteArray> pcm_;
    qint64 offset_;
};

ParloAudioPlayer::ParloAudioPlayer(QObject* parent) : QObject(parent) {
    positionTimer_.setInterval(200ms);
    connect(&positionTimer_, &QTimer::timeout, this, [this] {
        if (auto current = position()) {
            positionEvents_.add(*current);
        }
    });
}

ParloAudioPlayer::~ParloAudioPlayer() {
    stopSink();
}

void ParloAudioPlayer::checkUsable() const {
    if (state_ == PlayerState::disposed) {
        throw AudioError(QStringLiteral("The audio player was disposed"));
    }
}

qint64 ParloAudioPlayer::frameBytes() const {
    return qint64(sizeof(qint16)) * channels_;
}

qint64 ParloAudioPlayer::bytesPerSecond() const {
    return frameBytes() * sampleRate_;
}

std::optional<std::chrono::milliseconds> ParloAudioPlayer::duration() const {
    if (!pcm_ || bytesPerSecond() <= 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(pcm_->size() * 1000 / bytesPerSecond());
}

std::optional<std::chrono::milliseconds> ParloAudioPlayer::position() const {
    if (!pcm_ || bytesPerSecond() <= 0) {
        return std::nullopt;
    }
    qint64 offset = pausedOffset_;
    if (sink_ != nullptr) {
        const qint64 played = sink_->processedUSecs() * bytesPerSecond() / 1000000;
        offset = std::min<qint64>(pcm_->size(), sinkStartOffset_ + played);
    }
    return std::chrono::milliseconds(offset * 1000 / bytesPerSecond());
}

QCoro::Task<std::optional<std::chrono::milliseconds>> ParloAudioPlayer::getDuration() const {
    co_return duration();
}

QCoro::Task<std::optional<std::chrono::milliseconds>> ParloAudioPlayer::getCurrentPosition() const {
    co_return position();
}

void ParloAudioPlayer::setState(PlayerState state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    stateEvents_.add(state);
}

QCoro::Task<std::chrono::milliseconds> ParloAudioPlayer::setSourceDeviceFile(QString path,
                                                                             QString mimeType) {
    std::function<QByteArray()> read = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw AudioError(QStringLiteral("Cannot read the audio file \"%1\": %2")
                                 .arg(path, file.errorString()));
        }
        return file.readAll();
    };
    co_return co_await load(std::move(read), std::move(mimeType));
}

QCoro::Task<std::chrono::milliseconds> ParloAudioPlayer::setSourceBytes(QByteArray bytes,
                                                                        QString mimeType) {
    std::function<QByteArray()> read = [bytes] { return bytes; };
    co_return co_await load(std::move(read), std::move(mimeType));
}

QCoro::Task<std::chrono::milliseconds> ParloAudioPlayer::load(std::function<QByteArray()> readBytes,
                                                              QString mimeType) {
    checkUsable();
    containerForMimeType(mimeType);
    const quint64 generation = ++loadGeneration_;
    stopSink();
    positionTimer_.stop();
    std::function<DecodedAudio()> work = [readBytes = std::move(readBytes), mimeType] {
        return decodeAudio(readBytes(), mimeType, true);
    };
    QPointer self(this);
    DecodedAudio decoded = co_await detail::runInThread<DecodedAudio>(std::move(work));
    if (!self || state_ == PlayerState::disposed) {
        throw AudioError(QStringLiteral("The audio player was disposed"));
    }
    if (generation != loadGeneration_) {
        throw AudioError(QStringLiteral("Loading was replaced by a newer source"));
    }
    stopSink();
    sampleRate_ = decoded.sampleRate;
    channels_ = decoded.channels;
    pcm_ = std::make_shared<QByteArray>(std::move(decoded.pcm));
    pausedOffset_ = 0;
    setState(PlayerState::stopped);
    const auto length = *duration();
    durationEvents_.add(length);
    co_return length;
}

void ParloAudioPlayer::startSink() {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        throw AudioError(QStringLiteral("No audio output device is available"));
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate_);
    format.setChannelCount(channels_);
    format.setSampleFormat(QAudioFormat::Int16);
    auto* source = new PcmSource(pcm_, pausedOffset_, this);
    source->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(output, format, this);
    sink->start(source);
    if (sink->error() != QAudio::NoError) {
        delete sink;
        delete source;
        throw AudioError(
            QStringLiteral("Cannot play on the audio output \"%1\"").arg(output.description()));
    }
    sink_ = sink;
    source_ = source;
    sinkStartOffset_ = pausedOffset_;
    connect(sink_, &QAudioSink::stateChanged, this, &ParloAudioPlayer::onSinkStateChanged);
}

void ParloAudioPlayer::stopSink() {
    if (sink_ == nullptr) {
        return;
    }
    if (auto current = position(); current && bytesPerSecond() > 0) {
        const qint64 offset = current->count() * bytesPerSecond() / 1000;
        pausedOffset_ = offset - offset % frameBytes();
    }
    sink_->disconnect(this);
    sink_->stop();
    delete sink_;
    sink_ = nullptr;
    delete source_;
    source_ = nullptr;
}

void ParloAudioPlayer::onSinkStateChanged() {
    if (sink_ == nullptr) {
        return;
    }
    const QAudio::State sinkState = sink_->state();
    if (sinkState == QAudio::IdleState && source_ != nullptr && source_->atEnd()) {
        // Not from inside the sink's own signal: the sink is deleted on the way.
        QMetaObject::invokeMethod(this, &ParloAudioPlayer::finishPlayback, Qt::QueuedConnection);
    } else if (sinkState == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        qDebug() << "Audio playback stopped with error" << sink_->error();
        stopSink();
        positionTimer_.stop();
        setState(PlayerState::stopped);
    }
}

void ParloAudioPlayer::finishPlayback() {
    if (sink_ == nullptr || source_ == nullptr || !source_->atEnd() ||
        state_ != PlayerState::playing) {
        return;
    }
    stopSink();
    positionTimer_.stop();
    pausedOffset_ = 0;
    completeEvents_.add(std::monostate{});
    switch (releaseMode_) {
        case ReleaseMode::loop:
            try {
                startSink();
                positionTimer_.start();
                return;
            } catch (const AudioError& error) {
                qDebug() << "Restarting playback failed:" << error.message();
            }
            break;
        case ReleaseMode::release:
            pcm_.reset();
            break;
        case ReleaseMode::stop:
            positionEvents_.add(0ms);
            break;
    }
    setState(PlayerState::completed);
}

QCoro::Task<> ParloAudioPlayer::resume() {
    checkUsable();
    if (!pcm_) {
        throw AudioError(QStringLiteral("No audio is loaded"));
    }
    if (state_ == PlayerState::playing) {
        co_return;
    }
    if (sink_ != nullptr && sink_->state() == QAudio::SuspendedState) {
        sink_->resume();
    } else {
        stopSink();
        if (pausedOffset_ >= pcm_->size()) {
            pausedOffset_ = 0;
        }
        startSink();
    }
    positionTimer_.start();
    setState(PlayerState::playing);
}

QCoro::Task<> ParloAudioPlayer::pause() {
    checkUsable();
    if (state_ != PlayerState::playing) {
        co_return;
    }
    if (sink_ != nullptr) {
        sink_->suspend();
    }
    positionTimer_.stop();
    setState(PlayerState::paused);
    if (auto current = position()) {
        positionEvents_.add(*current);
    }
}

QCoro::Task<> ParloAudioPlayer::stop() {
    checkUsable();
    stopSink();
    positionTimer_.stop();
    pausedOffset_ = 0;
    setState(PlayerState::stopped);
    if (pcm_) {
        positionEvents_.add(0ms);
    }
    co_return;
}

QCoro::Task<> ParloAudioPlayer::seek(std::chrono::milliseconds target) {
    checkUsable();
    if (!pcm_) {
        throw AudioError(QStringLiteral("No audio is loaded"));
    }
    const bool playing = state_ == PlayerState::playing;
    stopSink();
    qint64 offset = std::max<qint64>(0, target.count()) * bytesPerSecond() / 1000;
    offset = std::min<qint64>(offset - offset % frameBytes(), pcm_->size());
    pausedOffset_ = offset;
    if (playing) {
        startSink();
    }
    if (auto current = position()) {
        positionEvents_.add(*current);
    }
    co_return;
}

QCoro::Task<> ParloAudioPlayer::dispose() {
    if (state_ == PlayerState::disposed) {
        co_return;
    }
    ++loadGeneration_;
    stopSink();
    positionTimer_.stop();
    pcm_.reset();
    setState(PlayerState::disposed);
}

}  // namespace parlo
