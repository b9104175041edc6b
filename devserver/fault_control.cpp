#include "devserver/fault_control.h"

#include "devserver/constant_time.h"
#include "devserver/dev_service.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace parlo::devserver {

namespace {

const QLatin1String kControlRoot("/__devserver");

// Compared as hashes, so that neither the contents nor the length of the key show in the time
// a refusal takes.
bool presentsKey(const HttpRequest& request, const QByteArray& key) {
    const auto hash = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    };
    const std::optional<QByteArray> presented = request.header("X-Devserver-Control");
    return presented && constantTimeEquals(hash(*presented), hash(key));
}

HttpResponse faultList(const FaultTable& faults) {
    QJsonArray list;
    for (const Fault& fault : faults.faults()) {
        list.append(fault.toJson());
    }
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("faults"), list}})
                                       .toJson(QJsonDocument::Compact));
}

}  // namespace

bool isControlPath(const QString& path) {
    return path == kControlRoot || path.startsWith(kControlRoot + QLatin1Char('/'));
}

HttpResponse answerControlRequest(const HttpRequest& request, const QByteArray& key,
                                  FaultTable& faults) {
    if (key.isEmpty() || !presentsKey(request, key)) {
        return errorResponse(403, QStringLiteral("FORBIDDEN"),
                             QStringLiteral("The control key is missing or wrong"));
    }
    if (request.path != kControlRoot + QStringLiteral("/faults")) {
        return errorResponse(404, QStringLiteral("NOT_FOUND"),
                             QStringLiteral("No such control operation"));
    }
    if (request.method == "GET") {
        return faultList(faults);
    }
    if (request.method == "DELETE") {
        faults.clear();
        return faultList(faults);
    }
    if (request.method != "POST") {
        return errorResponse(405, QStringLiteral("METHOD_NOT_ALLOWED"),
                             QStringLiteral("Method not allowed"));
    }
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    QString error = QStringLiteral("JSON object expected");
    const std::optional<Fault> fault =
        document.isObject() ? faultFromJson(document.object(), &error) : std::nullopt;
    if (!fault) {
        return errorResponse(400, QStringLiteral("BAD_REQUEST"), error);
    }
    faults.add(*fault);
    return faultList(faults);
}

}  // namespace parlo::devserver
