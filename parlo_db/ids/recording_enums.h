#pragma once

#include <QString>

#include <optional>

namespace parlo {

// Where a recording stands towards training use. Persisted by its value name.
enum class RecordingStatus { waiting, submitted, cancelled };

// The audio container of a recording's file. Persisted by its value name.
enum class RecordingFileType { wav, aacLc, flac };

QString toName(RecordingStatus status);
QString toName(RecordingFileType fileType);
std::optional<RecordingStatus> recordingStatusFromName(const QString& name);
std::optional<RecordingFileType> recordingFileTypeFromName(const QString& name);

// File name extension without the dot: "wav", "m4a", "flac".
QString fileExtension(RecordingFileType fileType);
// The media type used when a file is exported.
QString mediaType(RecordingFileType fileType);

}  // namespace parlo
