#include "parlo_native_tools/audio/media_data_reader.h"

#include "parlo_native_tools/audio/audio_decoder.h"
#include "parlo_native_tools/audio/run_in_thread.h"

namespace parlo {

QCoro::Task<std::chrono::milliseconds> MediaDataReader::getMediaDurationFromBytes(
    AudioEncoder fileType, QByteArray bytes) {
    auto duration = getMediaDurationFromBytes(audioMimeType(fileType), std::move(bytes));
    co_return co_await std::move(duration);
}

QCoro::Task<std::chrono::milliseconds> MediaDataReader::getMediaDurationFromBytes(
    QString mimeType, QByteArray bytes) {
    // Fails at once for unsupported types, before any thread is started.
    containerForMimeType(mimeType);
    std::function<DecodedAudio()> work = [mimeType, bytes] {
        return decodeAudio(bytes, mimeType, false);
    };
    auto decoding = detail::runInThread<DecodedAudio>(std::move(work));
    const DecodedAudio decoded = co_await std::move(decoding);
    co_return decoded.duration();
}

}  // namespace parlo
