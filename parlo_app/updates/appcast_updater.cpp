#include "parlo_app/updates/appcast_updater.h"

#include "parlo_app/updates/appcast.h"
#include "parlo_app/updates/package_signature.h"
#include "parlo_app/updates/version_order.h"
#include "parlo_app/utils/secure_endpoint.h"
#include "tamber_rest/rest_client.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace parlo {

namespace {

class UpdateRefused : public std::runtime_error {
public:
    explicit UpdateRefused(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// Negative when `item` is older than what runs, 0 when it is the same release.
int compareWithRunning(const AppcastItem& item, const AppcastUpdater::Options& options) {
    if (item.shortVersion.isEmpty()) {
        return compareVersions(item.version, options.currentVersion);
    }
    const int byVersion = compareVersions(item.shortVersion, options.currentVersion);
    return byVersion != 0 ? byVersion : compareVersions(item.version, options.currentBuild);
}

bool runsOnThisSystem(const AppcastItem& item, const QString& systemVersion) {
    return item.minimumSystemVersion.isEmpty() || systemVersion.isEmpty() ||
           compareVersions(systemVersion, item.minimumSystemVersion) >= 0;
}

QCoro::Task<QByteArray> fetch(std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                              QString what) {
    if (!isSecureEndpoint(url)) {
        throw UpdateRefused(
            QStringLiteral("the %1 address is not HTTPS: %2").arg(what, url.toDisplayString()));
    }
    tamber::rest::RestRequest request;
    request.method = "GET";
    request.url = std::move(url);
    const tamber::rest::RawResponse response =
        co_await tamber::rest::RestClient::transmit(*network, std::move(request));
    if (!response.isSuccessful()) {
        throw UpdateRefused(
            QStringLiteral("the %1 answered with status %2").arg(what).arg(response.statusCode));
    }
    co_return response.body;
}

// A plain file name for the package, whatever the address holds.
QString packageFileName(const QUrl& url, const QString& version) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QFileInfo(url.path()).fileName();
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        name = QStringLiteral("parlo-") + version + QStringLiteral(".package");
    }
    return name;
}

QString savePackage(const QString& folder, const QString& name, const QByteArray& data) {
    if (!QDir().mkpath(folder)) {
        throw UpdateRefused(QStringLiteral("cannot create the download folder ") + folder);
    }
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        throw UpdateRefused(QStringLiteral("cannot save the package to ") + path);
    }
    return path;
}

// Everything after the feed address; runs without the updater so that it may go meanwhile.
QCoro::Task<UpdateCheckResult> runCheck(std::shared_ptr<QNetworkAccessManager> network,
                                        QUrl feedUrl, AppcastUpdater::Options options) {
    if (feedUrl.isEmpty()) {
        throw UpdateRefused(QStringLiteral("no feed address is set"));
    }
    const QByteArray document = co_await fetch(network, feedUrl, QStringLiteral("feed"));
    const std::vector<AppcastItem> items = parseAppcast(document, feedUrl);

    const auto isNewer = [](const AppcastItem& a, const AppcastItem& b) {
        const int byVersion = compareVersions(a.displayVersion(), b.displayVersion());
        return byVersion != 0 ? byVersion > 0 : compareVersions(a.version, b.version) > 0;
    };
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items) {
        if (runsOnThisSystem(item, options.systemVersion) &&
            compareWithRunning(item, options) > 0 && (!newest || isNewer(item, *newest))) {
            newest = &item;
        }
    }
    UpdateCheckResult result;
    if (!newest) {
        result.outcome = UpdateCheckResult::Outcome::upToDate;
        co_return result;
    }
    const AppcastItem item = *newest;
    if (options.publicKey.isEmpty()) {
        throw UpdateRefused(QStringLiteral("no update signing key is built in"));
    }
    const QByteArray signature = QByteArray::fromBase64(item.edSignature);
    if (signature.isEmpty()) {
        throw UpdateRefused(
            QStringLiteral("release %1 carries no signature").arg(item.displayVersion()));
    }
    const QByteArray package = co_await fetch(network, item.packageUrl, QStringLiteral("package"));
    if (item.packageLength > 0 && package.size() != item.packageLength) {
        throw UpdateRefused(QStringLiteral("the package of %1 has %2 bytes instead of %3")
                                .arg(item.displayVersion())
                                .arg(package.size())
                                .arg(item.packageLength));
    }
    if (!verifyEd25519(package, signature, options.publicKey)) {
        throw UpdateRefused(QStringLiteral("the signature of the %1 package does not match")
                                .arg(item.displayVersion()));
    }
    result.outcome = UpdateCheckResult::Outcome::updateReady;
    result.offer = UpdateOffer{
        .version = item.displayVersion(),
        .releaseNotes = item.releaseNotes,
        .packageUrl = item.packageUrl,
        .packagePath =
            savePackage(options.downloadFolder,
                        packageFileName(item.packageUrl, item.displayVersion()), package),
    };
    co_return result;
}

}  // namespace

AppcastUpdater::AppcastUpdater(Options options, std::unique_ptr<UpdateClock> clock, QObject* parent)
    : Updater(parent),
      options_(std::move(options)),
      clock_(clock ? std::move(clock) : std::make_unique<SystemUpdateClock>()),
      network_(std::make_shared<QNetworkAccessManager>()) {
    connect(clock_.get(), &UpdateClock::due, this, &AppcastUpdater::onClockDue);
}

AppcastUpdater::~AppcastUpdater() = default;

void AppcastUpdater::checkInBackground() {
    tamber::unawaited(check(false), QStringLiteral("checking for updates"));
}

void AppcastUpdater::checkForUpdates() {
    tamber::unawaited(check(true), QStringLiteral("checking for updates"));
}

void AppcastUpdater::setScheduledCheckInterval(std::chrono::seconds interval) {
    interval_ = interval;
    scheduleNext();
}

void AppcastUpdater::scheduleNext() {
    if (!interval_ || checking_) {
        return;  // a running check schedules the next one when it ends
    }
    const auto since =
        lastCheck_ ? clock_->now() - *lastCheck_ : UpdateClock::TimePoint::duration(0);
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(*interval_ - since);
    clock_->wakeAfter(lastCheck_ ? remaining : std::chrono::milliseconds(*interval_));
}

void AppcastUpdater::onClockDue() {
    if (!interval_ || checking_) {
        return;
    }
    if (lastCheck_ && clock_->now() - *lastCheck_ < *interval_) {
        scheduleNext();  // woke early, or a manual check ran meanwhile
        return;
    }
    checkInBackground();
}

QCoro::Task<UpdateCheckResult> AppcastUpdater::check(bool manual) {
    if (checking_) {
        // The running check answers for both; the user still hears the result.
        manualWaiting_ = manualWaiting_ || manual;
        co_return UpdateCheckResult{UpdateCheckResult::Outcome::alreadyRunning, std::nullopt, {}};
    }
    QPointer self(this);
    checking_ = true;
    lastCheck_ = clock_->now();
    UpdateCheckResult result;
    try {
        result = co_await runCheck(network_, feedUrl_, options_);
    } catch (...) {
        result.outcome = UpdateCheckResult::Outcome::failed;
        result.problem = tamber::describeError(std::current_exception());
    }
    if (!self) {
        co_return result;
    }
    checking_ = false;
    manual = std::exchange(manualWaiting_, false) || manual;
    scheduleNext();
    switch (result.outcome) {
        case UpdateCheckResult::Outcome::failed:
            qDebug().noquote() << "Update check failed:" << result.problem;
            break;
        case UpdateCheckResult::Outcome::upToDate:
            if (manual) {
                Q_EMIT upToDate();
            }
            break;
        case UpdateCheckResult::Outcome::updateReady:
            if (manual ||
                std::exchange(offeredVersion_, result.offer->version) != result.offer->version) {
                offeredVersion_ = result.offer->version;
                Q_EMIT updateReady(*result.offer);
            }
            break;
        case UpdateCheckResult::Outcome::alreadyRunning:
            break;
    }
    Q_EMIT checkFinished(result);
    co_return result;
}

}  // namespace parlo
