#include "parlo_server/gateway/backend_manual_gateway.h"

#include "tamber_rest/multipart_form.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>

namespace parlo {

namespace {

tamber::rest::MediaType parseMediaType(const QString& text) {
    const auto media = tamber::rest::MediaType::parse(text);
    if (!media) {
        throw std::invalid_argument("Invalid media type: " + text.toStdString());
    }
    return *media;
}

// Sends on a connection of its own, like a one-off HTTP client would.
QCoro::Task<tamber::rest::RawResponse> postForm(QUrl url, QByteArray authorization,
                                                tamber::rest::MultipartFormData form) {
    tamber::rest::RestRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.setHeader("Authorization", authorization);
    request.setHeader("content-type", form.contentType());
    request.body = form.encode();
    auto network = std::make_unique<QNetworkAccessManager>();
    co_return co_await tamber::rest::RestClient::transmit(*network, std::move(request));
}

QString requireText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) {
        throw tamber::rest::DecodingError(QStringLiteral("The answer lacks \"") +
                                          QLatin1String(key) + QStringLiteral("\" as text"));
    }
    return value.toString();
}

QJsonObject answerObject(const QByteArray& body) {
    const QJsonValue value = tamber::rest::JsonSerializableConverter::parseJson(body);
    if (!value.isObject()) {
        throw tamber::rest::DecodingError(QStringLiteral("The answer is not a JSON object"));
    }
    return value.toObject();
}

// The current session's token, renewed first when it has expired. Takes the controller by
// pointer: the gateway may be gone by the time the renewal answers.
QCoro::Task<QByteArray> bearerToken(QPointer<tamber::TamberAuthApiController> auth) {
    std::optional<tamber::AuthSession> session = auth ? auth->currentSession() : std::nullopt;
    if (!session) {
        throw BackendGatewayError(QStringLiteral("Not signed in"));
    }
    if (session->isExpired()) {
        session = co_await auth->renewSession();
        if (!session) {
            throw BackendGatewayError(
                QStringLiteral("The session has expired and could not be renewed"));
        }
    }
    co_return QByteArrayLiteral("Bearer ") + session->token.toUtf8();
}

}  // namespace

QCoro::Task<MainCreateTranscriptResult> BackendManualGateway::createTranscript(
    MainCreateTranscriptBody body) {
    // Everything taken from this object is read before the first suspension.
    const QUrl url(api_.baseUrl().toString() + QStringLiteral("/main/v1/transcribe"));
    const tamber::rest::MediaType media = parseMediaType(body.mediaType);
    const QByteArray authorization = co_await bearerToken(&auth_);

    tamber::rest::MultipartFormData form;
    form.addField(QStringLiteral("enable_postprocessing"),
                  body.enablePostprocessing ? QStringLiteral("true") : QStringLiteral("false"));
    form.addField(QStringLiteral("transcript_requested_at"),
                  tamber::rest::Instant::nowUtc().toIso8601());
    if (body.language) {
        form.addField(QStringLiteral("language"), *body.language);
    }
    form.addFile(QStringLiteral("file"), QStringLiteral("recording.") + body.fileExtension, media,
                 body.bytes);

    const tamber::rest::RawResponse response =
        co_await postForm(url, authorization, std::move(form));
    if (response.statusCode != 200) {
        throw BackendGatewayError(QStringLiteral("Failed to create transcript: ") +
                                  QString::fromUtf8(response.reasonPhrase));
    }
    const QJsonObject json = answerObject(response.body);
    co_return MainCreateTranscriptResult{requireText(json, "model"),
                                         requireText(json, "generated_text")};
}

QCoro::Task<MainSubmitForTrainingResult> BackendManualGateway::submitForTraining(
    MainSubmitForTrainingBody body) {
    const QUrl url(api_.baseUrl().toString() + QStringLiteral("/main/v1/submit_for_training"));
    const tamber::rest::MediaType media = parseMediaType(body.mediaType);
    const QByteArray authorization = co_await bearerToken(&auth_);

    tamber::rest::MultipartFormData form;
    form.addField(QStringLiteral("model"), body.model);
    form.addField(QStringLiteral("generated_text"), body.generatedText);
    if (body.userEditedText) {
        form.addField(QStringLiteral("user_edited_text"), *body.userEditedText);
    }
    form.addField(QStringLiteral("transcript_requested_at"),
                  body.transcriptRequestedAt.toIso8601());
    form.addFile(QStringLiteral("file"), QStringLiteral("recording.") + body.fileExtension, media,
                 body.bytes);

    const tamber::rest::RawResponse response =
        co_await postForm(url, authorization, std::move(form));
    if (response.statusCode != 200) {
        throw BackendGatewayError(QStringLiteral("Failed to submit recording for training: ") +
                                  QString::number(response.statusCode) + QStringLiteral(", ") +
                                  QString::fromUtf8(response.reasonPhrase));
    }
    const QJsonObject json = answerObject(response.body);
    co_return MainSubmitForTrainingResult{requireText(json, "training_id")};
}

}  // namespace parlo
