#pragma once

#include "tamber_utils/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

namespace parlo {

// Body of POST /main/v1/submit_feedback. `category` is a FeedbackCategory name ("bug",
// "general", "featureRequest"), `rating` 1 to 5.
struct MainV1SubmitFeedbackPostRequestBody {
    static constexpr const char* kTypeName = "MainV1SubmitFeedbackPost$RequestBody";

    QString category;
    int rating = 0;
    QString feedback;

    static MainV1SubmitFeedbackPostRequestBody fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const MainV1SubmitFeedbackPostRequestBody&) const = default;
};

struct MainV1SubmitFeedbackPostResponseFeedback {
    static constexpr const char* kTypeName = "MainV1SubmitFeedbackPost$Response$Feedback";

    QString id;
    QString category;
    double rating = 0;  // any JSON number
    QString feedback;
    QString createdAt;  // kept as the text the backend sent

    static MainV1SubmitFeedbackPostResponseFeedback fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const MainV1SubmitFeedbackPostResponseFeedback&) const = default;
};

struct MainV1SubmitFeedbackPostResponse {
    static constexpr const char* kTypeName = "MainV1SubmitFeedbackPost$Response";

    bool success = false;
    QString message;
    MainV1SubmitFeedbackPostResponseFeedback feedback;

    static MainV1SubmitFeedbackPostResponse fromJson(const QJsonObject& json);
    tamber::JsonObject toJson() const;
    bool operator==(const MainV1SubmitFeedbackPostResponse&) const = default;
};

}  // namespace parlo
