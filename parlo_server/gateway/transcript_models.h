#pragma once

#include "tamber_rest/instant.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlo {

// Input of a transcription upload.
struct MainCreateTranscriptBody {
    QString mediaType;      // "audio/flac"
    QString fileExtension;  // without the dot: "flac"
    QByteArray bytes;
    bool enablePostprocessing = false;
    std::optional<QString> language;  // "de" or nothing
};

struct MainCreateTranscriptResult {
    QString model;
    QString generatedText;
    bool operator==(const MainCreateTranscriptResult&) const = default;
};

// Input of a submission for training.
struct MainSubmitForTrainingBody {
    QString model;
    QString generatedText;
    std::optional<QString> userEditedText;
    tamber::rest::Instant transcriptRequestedAt;  // written in the zone it is held in
    QByteArray bytes;
    QString fileExtension;
    QString mediaType;
};

struct MainSubmitForTrainingResult {
    QString trainingId;
    bool operator==(const MainSubmitForTrainingResult&) const = default;
};

}  // namespace parlo
