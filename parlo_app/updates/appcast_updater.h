#pragma once

#include "parlo_app/updates/update_clock.h"
#include "parlo_app/updates/updater.h"

#include <QCoroTask>
#include <QNetworkAccessManager>

#include <memory>

namespace parlo {

// The updater working from an appcast feed: picks the newest release this system can run,
// downloads its package and offers it only when its ed25519 signature matches the built-in
// public key. Feeds and packages are fetched over HTTPS (plain HTTP only on loopback).
class AppcastUpdater : public Updater {
    Q_OBJECT
public:
    struct Options {
        QByteArray publicKey;  // 32 raw bytes; without it nothing is ever offered
        QString currentVersion;
        QString currentBuild;
        QString systemVersion;   // compared with an item's minimum system version
        QString downloadFolder;  // verified packages are kept here
    };

    explicit AppcastUpdater(Options options, std::unique_ptr<UpdateClock> clock = nullptr,
                            QObject* parent = nullptr);
    ~AppcastUpdater() override;

    void setFeedUrl(const QUrl& feedUrl) override { feedUrl_ = feedUrl; }
    void checkInBackground() override;
    void setScheduledCheckInterval(std::chrono::seconds interval) override;
    void checkForUpdates() override;

    // One check; `manual` makes an up-to-date result visible. Never throws.
    QCoro::Task<UpdateCheckResult> check(bool manual);
    bool isChecking() const { return checking_; }

private:
    void scheduleNext();
    void onClockDue();

    Options options_;
    std::unique_ptr<UpdateClock> clock_;
    std::shared_ptr<QNetworkAccessManager> network_;
    QUrl feedUrl_;
    std::optional<std::chrono::seconds> interval_;
    std::optional<UpdateClock::TimePoint> lastCheck_;
    bool checking_ = false;
    bool manualWaiting_ = false;
    QString offeredVersion_;  // a quiet check does not show the same release twice
};

}  // namespace parlo
