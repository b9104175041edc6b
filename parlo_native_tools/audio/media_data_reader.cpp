/*
 * Measures the duration of encoded audio by decoding it on a worker thread without keeping the
 * samples, awaited as a QCoro task.
 */
#include "parlo_native_tools/audio/media_data_reader.h"

#include "parlo_native_tools/audio/audio_decoder.h"
#include "parlo_native_tools/audio/run_in_thread.h"

namespace parlo {

QCoro::Task<std::chrono::milliseconds> MediaDataReader::getMediaDurationFromBytes(
    AudioEncoder fileType, QByteArray bytes) {
    co_return co_await getMediaDurationFromBytes(audioMimeType(fileType), std::move(bytes));
}

QCoro::Task<std::chrono::milliseconds> MediaDataReader::getMediaDurationFromBytes(
    QString mimeType, QByteArray bytes) {
    // Fails at once for unsupported types, before any thread is started.
    containerForMimeType(mimeType);
    // Captures the type and bytes by value, so the work does not depend on the coroutine frame
    // while it runs on the other thread.
    std::function<DecodedAudio()> work = [mimeType, bytes] {
        return decodeAudio(bytes, mimeType, false);
    };
    const DecodedAudio decoded = co_await detail::runInThread<DecodedAudio>(std::move(work));
    co_return decoded.duration();
}

}  // namespace parlo
