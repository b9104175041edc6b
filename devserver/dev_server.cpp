#include "devserver/dev_server.h"

#include "devserver/fault_control.h"
#include "devserver/request_log.h"

#include <QJsonDocument>

namespace parlo::devserver {

namespace {

HttpResponse injectedFault(int status) {
    const QJsonObject body{{QStringLiteral("message"), QStringLiteral("Injected fault")}};
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

}  // namespace

DevServer::DevServer(std::unique_ptr<TranscriptionEngine> engine, QObject* parent)
    : QObject(parent),
      service_(std::move(engine)),
      http_([this](const HttpRequest& request) { return handle(request); }) {
    http_.setHeadCheck([this](const HttpRequest& head) { return checkHead(head); });
    connect(&http_, &HttpServer::refused, this, [this](int status, const QByteArray& message) {
        Q_EMIT requestLogged(refusedRequestLogEntry(status, message));
    });
}

DevServer::DevServer(QString transcriptText, QObject* parent)
    : DevServer(std::make_unique<FixedTextEngine>(std::move(transcriptText)), parent) {}

bool DevServer::listen(quint16 port) {
    return http_.listen(port);
}

std::optional<HttpResponse> DevServer::checkHead(const HttpRequest& head) {
    // Injected faults and the control endpoint answer in place of the service.
    if ((!controlKey_.isEmpty() && isControlPath(head.path)) ||
        faults_.find(head.method, head.path)) {
        return std::nullopt;
    }
    std::optional<HttpResponse> refusal = service_.refuseBeforeBody(head);
    if (refusal) {
        Q_EMIT requestLogged(requestLogEntry(head, *refusal));
    }
    return refusal;
}

HttpResponse DevServer::answer(const HttpRequest& request) {
    if (std::optional<HttpResponse> release = releases_.handle(request)) {
        return *release;
    }
    if (std::optional<HttpResponse> report = crashReports_.handle(request)) {
        return *report;
    }
    return service_.handle(request);
}

HttpResponse DevServer::handle(const HttpRequest& request) {
    HttpResponse response;
    bool injected = false;
    std::chrono::milliseconds delay{0};
    if (!controlKey_.isEmpty() && isControlPath(request.path)) {
        response = answerControlRequest(request, controlKey_, faults_);
    } else if (const std::optional<Fault> fault = faults_.find(request.method, request.path)) {
        injected = fault->status.has_value();
        response = injected ? injectedFault(*fault->status) : answer(request);
        delay = fault->delay;
    } else {
        response = answer(request);
    }
    if (response.deferred) {
        // Logged with the status it ends with, once the work is done.
        QFuture<HttpResponse> logged =
            response.deferred->then(this, [this, request, delay](HttpResponse finished) {
                finished.delay = delay;
                Q_EMIT requestLogged(requestLogEntry(request, finished));
                return finished;
            });
        response.deferred = std::make_shared<QFuture<HttpResponse>>(std::move(logged));
        return response;
    }
    response.delay = delay;
    QJsonObject entry = requestLogEntry(request, response);
    if (injected) {
        entry.insert(QStringLiteral("injected"), true);
    }
    Q_EMIT requestLogged(entry);
    return response;
}

}  // namespace parlo::devserver
