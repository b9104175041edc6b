#include "parlo_db/ids/recording_enums.h"

namespace parlo {

QString toName(RecordingStatus status) {
    switch (status) {
        case RecordingStatus::waiting:
            return QStringLiteral("waiting");
        case RecordingStatus::submitted:
            return QStringLiteral("submitted");
        case RecordingStatus::cancelled:
            return QStringLiteral("cancelled");
    }
    Q_UNREACHABLE();
}

QString toName(RecordingFileType fileType) {
    switch (fileType) {
        case RecordingFileType::wav:
            return QStringLiteral("wav");
        case RecordingFileType::aacLc:
            return QStringLiteral("aacLc");
        case RecordingFileType::flac:
            return QStringLiteral("flac");
    }
    Q_UNREACHABLE();
}

std::optional<RecordingStatus> recordingStatusFromName(const QString& name) {
    for (auto status :
         {RecordingStatus::waiting, RecordingStatus::submitted, RecordingStatus::cancelled}) {
        if (toName(status) == name) {
            return status;
        }
    }
    return std::nullopt;
}

std::optional<RecordingFileType> recordingFileTypeFromName(const QString& name) {
    for (auto type : {RecordingFileType::wav, RecordingFileType::aacLc, RecordingFileType::flac}) {
        if (toName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

QString fileExtension(RecordingFileType fileType) {
    switch (fileType) {
        case RecordingFileType::wav:
            return QStringLiteral("wav");
        case RecordingFileType::aacLc:
            return QStringLiteral("m4a");
        case RecordingFileType::flac:
            return QStringLiteral("flac");
    }
    Q_UNREACHABLE();
}

QString mediaType(RecordingFileType fileType) {
    switch (fileType) {
        case RecordingFileType::wav:
            return QStringLiteral("audio/wav");
        case RecordingFileType::aacLc:
            return QStringLiteral("audio/aac");
        case RecordingFileType::flac:
            return QStringLiteral("audio/flac");
    }
    Q_UNREACHABLE();
}

}  // namespace parlo
