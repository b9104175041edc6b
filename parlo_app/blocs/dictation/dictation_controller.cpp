/*
 * Implements the recorder-and-stopwatch pair that the dictation flow drives, plus two static
 * helpers that read a finished recording from disk and measure its duration. On start, the
 * stopwatch and the recording flag change only after the recorder's start completes. On stop, the
 * flag drops before the recorder is awaited.
 */
#include "parlo_app/blocs/dictation/dictation_controller.h"

#include "parlo_native_tools/audio/media_data_reader.h"
#include "tamber_utils/async/unawaited.h"

#include <QFile>

#include <stdexcept>

namespace parlo {

DictationController::DictationController(std::unique_ptr<DictationRecorder> recorder,
                                         MonotonicClock clock)
    : recorder_(std::move(recorder)), stopwatch_(std::move(clock)) {}

QCoro::Task<> DictationController::startRecording(QString path, AudioEncoder encoder,
                                                  std::optional<InputDevice> device) {
    co_await recorder_->start(std::move(path), encoder, std::move(device));
    // Stop, reset and start leave the stopwatch running from zero at this moment, whether or not
    // it was running before.
    stopwatch_.stop();
    stopwatch_.reset();
    stopwatch_.start();
    isRecording_.add(true);
}

QCoro::Task<std::optional<QString>> DictationController::stopRecording() {
    // Observers see false at once, while the recorder is still finishing the file.
    isRecording_.add(false);
    stopwatch_.stop();
    co_return co_await recorder_->stop();
}

void DictationController::clear() {
    isRecording_.add(false);
    stopwatch_.stop();
    stopwatch_.reset();
}

void DictationController::resetRecorder() {
    // The reset is not awaited; the stopwatch and the flag are cleared before the recorder has
    // finished resetting.
    tamber::unawaited(recorder_->reset(), QStringLiteral("resetting the recorder"));
    stopwatch_.stop();
    stopwatch_.reset();
    isRecording_.add(false);
}

QCoro::Task<QByteArray> DictationController::getRecordingBytes(QString path) {
    // The whole file is read into memory in one call. A missing file and an unreadable file throw
    // with different messages, and the exception reaches whoever awaits the task.
    QFile file(path);
    if (!file.exists()) {
        throw std::runtime_error(
            (QStringLiteral("Recording file does not exist at ") + path).toStdString());
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error((QStringLiteral("Cannot read recording file ") + path +
                                  QStringLiteral(": ") + file.errorString())
                                     .toStdString());
    }
    co_return file.readAll();
}

QCoro::Task<std::chrono::milliseconds> DictationController::getRecordingDurationFromBytes(
    RecordingFileType fileType, QByteArray bytes) {
    // Maps the stored file type to the encoder the duration reader expects; flac stays as the
    // value if fileType holds none of the listed cases.
    AudioEncoder encoder = AudioEncoder::flac;
    switch (fileType) {
        case RecordingFileType::wav:
            encoder = AudioEncoder::wav;
            break;
        case RecordingFileType::aacLc:
            encoder = AudioEncoder::aacLc;
            break;
        case RecordingFileType::flac:
            encoder = AudioEncoder::flac;
            break;
    }
    co_return co_await MediaDataReader::getMediaDurationFromBytes(encoder, std::move(bytes));
}

}  // namespace parlo
