/*
 * Converts the app-session and recording row types to debug text, to JSON objects and back, and
 * hashes them. toJson writes instants as epoch milliseconds and durations as whole milliseconds.
 * fromJson reads the same keys through small checking helpers that throw std::invalid_argument
 * naming the first bad key, so a caller never gets a partly filled row. The hash functions cover
 * every field the defaulted equality operators compare. The companion factory fills only the slots
 * a new recording row needs.
 */
#include "parlo_db/database/records.h"

#include "tamber_utils/utils/display_string.h"

#include <QHashFunctions>
#include <QJsonValue>

#include <stdexcept>

namespace parlo {
namespace {

// An invalid instant, as in a default-constructed row, prints as null; a valid one shows
// milliseconds.
QString dateText(const QDateTime& value) {
    return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                           : QStringLiteral("null");
}

// Hours, then minutes, seconds and microseconds: 0:00:01.234000.
QString durationText(RecordingDuration duration) {
    // The sign is split off first so every part is non-negative: -1,500,000 µs gives magnitude
    // 1500000, micros 500000, seconds 1, minutes 0 and hours 0, printed as -0:00:01.500000.
    const qint64 total = duration.count();
    const bool negative = total < 0;
    const qint64 magnitude = negative ? -total : total;
    const qint64 micros = magnitude % 1000000;
    const qint64 seconds = (magnitude / 1000000) % 60;
    const qint64 minutes = (magnitude / 60000000) % 60;
    // Hours are not reduced into days: 90,000 seconds prints as 25:00:00.000000.
    const qint64 hours = magnitude / 3600000000LL;
    return (negative ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2:%3.%4")
                                                              .arg(hours)
                                                              .arg(minutes, 2, 10, QLatin1Char('0'))
                                                              .arg(seconds, 2, 10, QLatin1Char('0'))
                                                              .arg(micros, 6, 10, QLatin1Char('0'));
}

qint64 millis(const QDateTime& value) {
    return value.toMSecsSinceEpoch();
}

// Every failed JSON read ends here, so the thrown message names the key that was missing or
// mistyped.
[[noreturn]] void badJson(const char* key) {
    throw std::invalid_argument(std::string("JSON key \"") + key +
                                "\" is missing or has the "
                                "wrong type");
}

// An absent key and an explicit JSON null are both treated as missing; the caller checks the type
// afterwards.
const QJsonValue& need(const QJsonValue& value, const char* key) {
    if (value.isUndefined() || value.isNull()) {
        badJson(key);
    }
    return value;
}

QString jsonText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    // A missing key yields an undefined value, which also fails this test, so no separate presence
    // check is needed.
    if (!value.isString()) {
        badJson(key);
    }
    return value.toString();
}

qint64 jsonInteger(const QJsonObject& json, const char* key) {
    const QJsonValue value = need(json.value(QLatin1String(key)), key);
    // JSON has one number type, so integers arrive as doubles; any other present type is rejected
    // here.
    if (!value.isDouble()) {
        badJson(key);
    }
    return value.toInteger();
}

QDateTime jsonInstant(const QJsonObject& json, const char* key) {
    // The epoch milliseconds written by millis come back in local time, the same zone
    // fromStoredSeconds uses for rows read from the database.
    return QDateTime::fromMSecsSinceEpoch(jsonInteger(json, key), Qt::LocalTime);
}

}  // namespace

QString AppSession::toString() const {
    return QStringLiteral("AppSession(id: ") + id.toString() + QStringLiteral(", createdAt: ") +
           dateText(createdAt) + QStringLiteral(", updatedAt: ") + dateText(updatedAt) +
           QLatin1Char(')');
}

tamber::JsonValue AppSession::toJson() const {
    // Instants go out as epoch milliseconds, finer than the whole seconds the database keeps.
    return tamber::JsonObject{
        {QStringLiteral("id"), tamber::JsonValue(id.id())},
        {QStringLiteral("created_at"), tamber::JsonValue(millis(createdAt))},
        {QStringLiteral("updated_at"), tamber::JsonValue(millis(updatedAt))},
    };
}

AppSession AppSession::fromJson(const QJsonObject& json) {
    return AppSession{AppSessionId(jsonInteger(json, "id")), jsonInstant(json, "created_at"),
                      jsonInstant(json, "updated_at")};
}

QString Recording::toString() const {
    // editedText goes through toDisplayString because it is optional; the enums print by their
    // names and the duration via durationText.
    return QStringLiteral("Recording(id: ") + id.toString() +
           QStringLiteral(", cloudRecordingId: ") + cloudRecordingId.toString() +
           QStringLiteral(", sessionId: ") + sessionId.toString() + QStringLiteral(", model: ") +
           model + QStringLiteral(", generatedText: ") + generatedText +
           QStringLiteral(", editedText: ") + tamber::toDisplayString(editedText) +
           QStringLiteral(", status: ") + toName(status) + QStringLiteral(", fileType: ") +
           toName(fileType) + QStringLiteral(", duration: ") + durationText(duration) +
           QStringLiteral(", createdAt: ") + dateText(createdAt) + QStringLiteral(", updatedAt: ") +
           dateText(updatedAt) + QLatin1Char(')');
}

tamber::JsonValue Recording::toJson() const {
    // duration_cast truncates toward zero: 1,234,567 µs is written as 1234, and fromJson reads
    // that back as 1,234,000 µs, so such a row compares unequal after a round trip.
    const qint64 durationMillis =
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return tamber::JsonObject{
        {QStringLiteral("id"), tamber::JsonValue(id.id())},
        {QStringLiteral("cloud_recording_id"),
         tamber::JsonValue(cloudRecordingId.cloudRecordingId())},
        {QStringLiteral("session_id"), tamber::JsonValue(sessionId.id())},
        {QStringLiteral("model"), tamber::JsonValue(model)},
        {QStringLiteral("generated_text"), tamber::JsonValue(generatedText)},
        {QStringLiteral("edited_text"), tamber::JsonValue::fromOptional(editedText)},
        {QStringLiteral("status"), tamber::JsonValue(toName(status))},
        {QStringLiteral("file_type"), tamber::JsonValue(toName(fileType))},
        {QStringLiteral("duration"), tamber::JsonValue(durationMillis)},
        {QStringLiteral("created_at"), tamber::JsonValue(millis(createdAt))},
        {QStringLiteral("updated_at"), tamber::JsonValue(millis(updatedAt))},
    };
}

Recording Recording::fromJson(const QJsonObject& json) {
    Recording recording;
    recording.id = RecordingId(jsonText(json, "id"));
    recording.cloudRecordingId = CloudRecordingId(jsonText(json, "cloud_recording_id"));
    recording.sessionId = AppSessionId(jsonInteger(json, "session_id"));
    recording.model = jsonText(json, "model");
    recording.generatedText = jsonText(json, "generated_text");
    // Edited text is the one optional field: a string sets it, null or a missing key leaves it
    // absent, and any other type fails.
    const QJsonValue edited = json.value(QLatin1String("edited_text"));
    if (edited.isString()) {
        recording.editedText = edited.toString();
    } else if (!edited.isNull() && !edited.isUndefined()) {
        badJson("edited_text");
    }
    // Status and file type travel by name; a string that names no enumerator fails like a missing
    // key.
    const auto status = recordingStatusFromName(jsonText(json, "status"));
    if (!status) {
        badJson("status");
    }
    recording.status = *status;
    const auto fileType = recordingFileTypeFromName(jsonText(json, "file_type"));
    if (!fileType) {
        badJson("file_type");
    }
    recording.fileType = *fileType;
    // Read as milliseconds, matching toJson, then widened to microseconds.
    recording.duration = std::chrono::milliseconds(jsonInteger(json, "duration"));
    recording.createdAt = jsonInstant(json, "created_at");
    recording.updatedAt = jsonInstant(json, "updated_at");
    return recording;
}

size_t qHash(const AppSession& session, size_t seed) {
    return qHashMulti(seed, session.id, session.createdAt, session.updatedAt);
}

size_t qHash(const Recording& recording, size_t seed) {
    // Presence of the edited text is hashed apart from its value, so an absent text and an empty
    // one, which compare unequal, need not collide; enums and the duration go in as plain
    // integers.
    return qHashMulti(seed, recording.id, recording.cloudRecordingId, recording.sessionId,
                      recording.model, recording.generatedText, recording.editedText.has_value(),
                      recording.editedText.value_or(QString()), static_cast<int>(recording.status),
                      static_cast<int>(recording.fileType),
                      static_cast<qint64>(recording.duration.count()), recording.createdAt,
                      recording.updatedAt);
}

RecordingsTableCompanion RecordingsTableCompanion::insert(
    CloudRecordingId cloudRecordingId, AppSessionId sessionId, QString model, QString generatedText,
    RecordingStatus status, RecordingFileType fileType, RecordingDuration duration,
    Value<RecordingId> id) {
    // editedText, createdAt and updatedAt stay absent, and id stays absent unless the caller
    // passes one, so the insert fills them.
    RecordingsTableCompanion companion;
    companion.id = std::move(id);
    companion.cloudRecordingId = std::move(cloudRecordingId);
    companion.sessionId = sessionId;
    companion.model = std::move(model);
    companion.generatedText = std::move(generatedText);
    companion.status = status;
    companion.fileType = fileType;
    companion.duration = duration;
    return companion;
}

}  // namespace parlo
