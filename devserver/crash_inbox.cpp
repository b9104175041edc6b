#include "devserver/crash_inbox.h"

#include "devserver/constant_time.h"

#include <QDir>
#include <QSaveFile>

namespace parlo::devserver {

namespace {
constexpr qsizetype kMaxReportBytes = 1024 * 1024;
}

bool CrashInbox::setFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return false;
    }
    folder_ = folder;
    return true;
}

std::optional<HttpResponse> CrashInbox::handle(const HttpRequest& request) {
    if (request.path != QLatin1String("/crash-reports")) {
        return std::nullopt;
    }
    if (request.method != "POST") {
        return HttpResponse::text(405, "POST a report\n");
    }
    const QByteArray key = request.header("X-Parlo-Project-Key").value_or(QByteArray());
    if (key.isEmpty() || (!projectKey_.isEmpty() && !constantTimeEquals(key, projectKey_))) {
        return HttpResponse::text(401, "Unknown project key\n");
    }
    if (request.body.isEmpty() || request.body.size() > kMaxReportBytes) {
        return HttpResponse::text(400, "A report is 1 byte to 1 MiB of text\n");
    }
    reports_.append(request.body);
    if (!folder_.isEmpty()) {
        QSaveFile file(
            QDir(folder_).filePath(QStringLiteral("report-%1.txt").arg(reports_.size())));
        if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size() ||
            !file.commit()) {
            return HttpResponse::text(500, "Cannot store the report\n");
        }
    }
    return HttpResponse::json(201, "{\"stored\":true}");
}

}  // namespace parlo::devserver
