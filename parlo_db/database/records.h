#pragma once

#include "parlo_db/database/value.h"
#include "parlo_db/ids/ids.h"
#include "parlo_db/ids/recording_enums.h"
#include "tamber_utils/json/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace parlo {

// Stored as whole milliseconds; finer parts are cut off when written.
using RecordingDuration = std::chrono::microseconds;

// One signed-in run of the application (a row of "app_sessions").
struct AppSession {
    AppSessionId id;
    QDateTime createdAt;
    QDateTime updatedAt;

    QString toString() const;
    tamber::JsonValue toJson() const;
    static AppSession fromJson(const QJsonObject& json);

    friend bool operator==(const AppSession&, const AppSession&) = default;
};

// One finished dictation (a row of "recordings").
struct Recording {
    RecordingId id;
    CloudRecordingId cloudRecordingId;
    AppSessionId sessionId;
    QString model;
    QString generatedText;
    std::optional<QString> editedText;
    RecordingStatus status = RecordingStatus::waiting;
    RecordingFileType fileType = RecordingFileType::flac;
    RecordingDuration duration{0};
    QDateTime createdAt;
    QDateTime updatedAt;

    QString toString() const;
    tamber::JsonValue toJson() const;
    static Recording fromJson(const QJsonObject& json);

    friend bool operator==(const Recording&, const Recording&) = default;
};

size_t qHash(const AppSession& session, size_t seed = 0);
size_t qHash(const Recording& recording, size_t seed = 0);

// A partial "app_sessions" row for inserts; absent slots take the column defaults.
struct AppSessionsTableCompanion {
    Value<AppSessionId> id;
    Value<QDateTime> createdAt;
    Value<QDateTime> updatedAt;

    friend bool operator==(const AppSessionsTableCompanion&,
                           const AppSessionsTableCompanion&) = default;
};

// A partial "recordings" row for inserts, updates and deletes.
struct RecordingsTableCompanion {
    Value<RecordingId> id;
    Value<CloudRecordingId> cloudRecordingId;
    Value<AppSessionId> sessionId;
    Value<QString> model;
    Value<QString> generatedText;
    Value<std::optional<QString>> editedText;
    Value<RecordingStatus> status;
    Value<RecordingFileType> fileType;
    Value<RecordingDuration> duration;
    Value<QDateTime> createdAt;
    Value<QDateTime> updatedAt;

    // The slots a new row needs; an absent id is generated when the row is inserted.
    static RecordingsTableCompanion insert(CloudRecordingId cloudRecordingId,
                                           AppSessionId sessionId, QString model,
                                           QString generatedText, RecordingStatus status,
                                           RecordingFileType fileType, RecordingDuration duration,
                                           Value<RecordingId> id = {});

    friend bool operator==(const RecordingsTableCompanion&,
                           const RecordingsTableCompanion&) = default;
};

}  // namespace parlo
