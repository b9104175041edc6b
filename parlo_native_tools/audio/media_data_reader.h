#pragma once

#include "parlo_native_tools/audio/audio_types.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace parlo {

// Measures recordings held in memory.
class MediaDataReader {
public:
    // The duration in whole milliseconds of the audio in `bytes`, decoded off the main thread.
    // Fails when the bytes are not valid audio of `fileType`; AAC is unsupported.
    static QCoro::Task<std::chrono::milliseconds> getMediaDurationFromBytes(AudioEncoder fileType,
                                                                            QByteArray bytes);
    static QCoro::Task<std::chrono::milliseconds> getMediaDurationFromBytes(QString mimeType,
                                                                            QByteArray bytes);
};

}  // namespace parlo
