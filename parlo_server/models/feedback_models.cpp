#include "parlo_server/models/feedback_models.h"

#include "tamber_rest/json_fields.h"

#include <QJsonValue>

namespace parlo {

using namespace tamber::rest::fields;

MainV1SubmitFeedbackPostRequestBody MainV1SubmitFeedbackPostRequestBody::fromJson(
    const QJsonObject& json) {
    MainV1SubmitFeedbackPostRequestBody body;
    body.category = requireString(json, QStringLiteral("category"), kTypeName);
    const QJsonValue rating = json.value(QStringLiteral("rating"));
    const double number = rating.toDouble(0.5);
    if (!rating.isDouble() || number != double(qint64(number))) {
        throw tamber::rest::DecodingError(QLatin1String(kTypeName) +
                                          QStringLiteral(": \"rating\" must be an integer"));
    }
    body.rating = int(number);
    body.feedback = requireString(json, QStringLiteral("feedback"), kTypeName);
    return body;
}

tamber::JsonObject MainV1SubmitFeedbackPostRequestBody::toJson() const {
    return {{QStringLiteral("category"), category},
            {QStringLiteral("rating"), rating},
            {QStringLiteral("feedback"), feedback}};
}

MainV1SubmitFeedbackPostResponseFeedback MainV1SubmitFeedbackPostResponseFeedback::fromJson(
    const QJsonObject& json) {
    MainV1SubmitFeedbackPostResponseFeedback feedback;
    feedback.id = requireString(json, QStringLiteral("id"), kTypeName);
    feedback.category = requireString(json, QStringLiteral("category"), kTypeName);
    feedback.rating = requireDouble(json, QStringLiteral("rating"), kTypeName);
    feedback.feedback = requireString(json, QStringLiteral("feedback"), kTypeName);
    feedback.createdAt = requireString(json, QStringLiteral("created_at"), kTypeName);
    return feedback;
}

tamber::JsonObject MainV1SubmitFeedbackPostResponseFeedback::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("category"), category},
            {QStringLiteral("rating"), rating},
            {QStringLiteral("feedback"), feedback},
            {QStringLiteral("created_at"), createdAt}};
}

MainV1SubmitFeedbackPostResponse MainV1SubmitFeedbackPostResponse::fromJson(
    const QJsonObject& json) {
    MainV1SubmitFeedbackPostResponse response;
    response.success = requireBool(json, QStringLiteral("success"), kTypeName);
    response.message = requireString(json, QStringLiteral("message"), kTypeName);
    response.feedback = MainV1SubmitFeedbackPostResponseFeedback::fromJson(
        requireObject(json, QStringLiteral("feedback"), kTypeName));
    return response;
}

tamber::JsonObject MainV1SubmitFeedbackPostResponse::toJson() const {
    return {{QStringLiteral("success"), success},
            {QStringLiteral("message"), message},
            {QStringLiteral("feedback"), feedback.toJson()}};
}

}  // namespace parlo
