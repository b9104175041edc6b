/*
 * Tests the update path against a local dev server that serves a signed release feed. It covers
 * version ordering, feed parsing, which releases are offered, refusal of insecure or unverified
 * updates, the scheduled check, start-up, the menu channel and the notice the user sees. Each test
 * builds an AppcastUpdater through makeUpdater with the server's signing key, a fixed running
 * version (1.9.0, build 120, system 10.0), a fresh temporary download folder and a ManualClock, so
 * time moves only when the test advances it. The server's request log is collected in log_, and
 * feedRequests counts the hits on the feed path to show whether a check really reached the server.
 */
#include "devserver/dev_server.h"
#include "parlo_app/updates/appcast.h"
#include "parlo_app/updates/appcast_updater.h"
#include "parlo_app/updates/update_config.h"
#include "parlo_app/updates/update_notice.h"
#include "parlo_app/updates/updater_start.h"
#include "parlo_app/updates/version_order.h"
#include "platform_channels/host/app_channels.h"
#include "platform_channels/host/plugin_host.h"
#include "tamber_components/modals.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/testing/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using parlo::devserver::ReleaseFeed;
using Outcome = parlo::UpdateCheckResult::Outcome;

namespace {

// Built from the same constant the updater's config uses, so the dev server's feed path and the
// counted path cannot drift apart.
const QString kFeedPath = QString::fromLatin1(parlo::kAppcastPath);

// Time moves only when the test says so.
class ManualClock : public parlo::UpdateClock {
public:
    TimePoint now() const override { return now_; }
    // Only the latest wake-up is kept, as UpdateClock requires; a later call replaces the pending
    // one.
    void wakeAfter(std::chrono::milliseconds delay) override { wakeAt_ = now_ + delay; }
    // Fires due() at most once per wake-up, and only when the accumulated time reaches it. With a
    // wake-up 3600s ahead, advancing 3599s does nothing and the next 1s fires.
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        if (wakeAt_ && now_ >= *wakeAt_) {
            // Cleared before emitting, so a handler that calls wakeAfter from inside due() keeps
            // its new wake-up instead of having it wiped afterwards.
            wakeAt_.reset();
            Q_EMIT due();
        }
    }

private:
    // Starts 24*365*50 hours past the clock's epoch rather than at zero.
    TimePoint now_ = TimePoint(std::chrono::hours(24 * 365 * 50));
    std::optional<TimePoint> wakeAt_;
};

}  // namespace

class UpdaterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void versionsCompareAsPeopleReadThem_data();
    void versionsCompareAsPeopleReadThem();
    void feedInBothSpellingsIsRead();
    void announcedReleaseIsOfferedOnlyWhenNewer_data();
    void announcedReleaseIsOfferedOnlyWhenNewer();
    void unsafeOrUnverifiedUpdatesAreRefused_data();
    void unsafeOrUnverifiedUpdatesAreRefused();
    void scheduledCheckRunsOnceAnIntervalHasPassed();
    void startDoesNotWaitForTheReleaseServer();
    void menuChannelStartsAManualCheck();
    void noticeOffersTheVerifiedPackage();

private:
    // An empty key means the dev server's own public key. The optional out-pointer returns the
    // clock the updater will own.
    std::unique_ptr<parlo::AppcastUpdater> makeUpdater(QByteArray publicKey = {},
                                                       ManualClock** clock = nullptr);
    QUrl feedUrl() const { return QUrl(server_->baseUrl() + kFeedPath); }
    int feedRequests() const;

    // Recreated in init for every test function and every data row, so releases, faults and the
    // request log never leak between cases.
    std::unique_ptr<parlo::devserver::DevServer> server_;
    std::unique_ptr<QTemporaryDir> downloads_;
    // Filled through requestLogged; each entry carries at least the requested "path".
    QList<QJsonObject> log_;
};

void UpdaterTest::init() {
    server_ = std::make_unique<parlo::devserver::DevServer>();
    QVERIFY(server_->listen());
    log_.clear();
    // Connected after clear(), so only requests made during the current test are counted.
    connect(server_.get(), &parlo::devserver::DevServer::requestLogged, this,
            [this](const QJsonObject& entry) { log_.append(entry); });
    downloads_ = std::make_unique<QTemporaryDir>();
}

void UpdaterTest::cleanup() {
    // Only the server is torn down here; init replaces the download folder at the start of the
    // next case.
    server_.reset();
}

std::unique_ptr<parlo::AppcastUpdater> UpdaterTest::makeUpdater(QByteArray publicKey,
                                                                ManualClock** clock) {
    auto manual = std::make_unique<ManualClock>();
    // The raw pointer is taken before ownership moves into the updater, so it stays valid exactly
    // as long as the updater lives.
    if (clock) {
        *clock = manual.get();
    }
    auto updater = std::make_unique<parlo::AppcastUpdater>(
        parlo::AppcastUpdater::Options{
            .publicKey = publicKey.isEmpty() ? server_->releases().publicKey() : publicKey,
            .currentVersion = QStringLiteral("1.9.0"),
            .currentBuild = QStringLiteral("120"),
            .systemVersion = QStringLiteral("10.0"),
            .downloadFolder = downloads_->path(),
        },
        std::move(manual));
    updater->setFeedUrl(feedUrl());
    return updater;
}

int UpdaterTest::feedRequests() const {
    // Counts feed fetches only; package downloads and release-notes requests go to other paths and
    // are ignored.
    return int(std::count_if(log_.begin(), log_.end(), [](const QJsonObject& entry) {
        return entry.value(QStringLiteral("path")).toString() == kFeedPath;
    }));
}

void UpdaterTest::versionsCompareAsPeopleReadThem_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order");
    // Numeric comparison: 10 > 9 gives 1, although "1.10" sorts before "1.9" as text.
    QTest::newRow("minor number, not text") << "1.10"
                                            << "1.9" << 1;
    // A missing trailing part counts as zero, so the two are equal.
    QTest::newRow("missing part is zero") << "1.2"
                                          << "1.2.0" << 0;
    QTest::newRow("build numbers") << "99"
                                   << "100" << -1;
    // A pre-release suffix sorts before the same release without one.
    QTest::newRow("pre-release before release") << "2.0-beta1"
                                                << "2.0" << -1;
    QTest::newRow("patch") << "1.9.1"
                           << "1.9" << 1;
}

// Each row is also checked with the arguments swapped and the order negated, so the comparison
// must be antisymmetric.
void UpdaterTest::versionsCompareAsPeopleReadThem() {
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);
    QCOMPARE(parlo::compareVersions(left, right), order);
    QCOMPARE(parlo::compareVersions(right, left), -order);
}

// The first item carries version, short version and signature as attributes of its enclosure; the
// second carries them as child elements. The third item has no enclosure and so yields no entry.
void UpdaterTest::feedInBothSpellingsIsRead() {
    const QByteArray feed =
        "<rss version=\"2.0\" "
        "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><item><title>Old style</title>"
        "<enclosure url=\"https://example.org/a.msix\" length=\"12\" sparkle:version=\"7\" "
        "sparkle:shortVersionString=\"1.1\" sparkle:edSignature=\"c2ln\"/></item>"
        "<item><sparkle:version>8</sparkle:version>"
        "<sparkle:shortVersionString>1.2</sparkle:shortVersionString>"
        "<sparkle:minimumSystemVersion>10.0.17763</sparkle:minimumSystemVersion>"
        "<sparkle:releaseNotesLink>notes.html</sparkle:releaseNotesLink>"
        "<enclosure url=\"pkg/b.msix\" length=\"34\" sparkle:edSignature=\"c2ln\"/></item>"
        "<item><title>No package</title><sparkle:version>9</sparkle:version></item>"
        "</channel></rss>";
    const auto items =
        parlo::parseAppcast(feed, QUrl(QStringLiteral("https://r.example/feed/x.xml")));
    // Two, not three: the item without a package is dropped.
    QCOMPARE(items.size(), size_t(2));
    QCOMPARE(items[0].version, QStringLiteral("7"));
    QCOMPARE(items[0].shortVersion, QStringLiteral("1.1"));
    QCOMPARE(items[0].packageLength, 12);
    QCOMPARE(items[0].edSignature, QByteArray("c2ln"));
    // With a short version present, displayVersion returns it rather than the build number 8.
    QCOMPARE(items[1].displayVersion(), QStringLiteral("1.2"));
    QCOMPARE(items[1].minimumSystemVersion, QStringLiteral("10.0.17763"));
    // Relative links resolve against the feed's own URL: "pkg/b.msix" beside ".../feed/x.xml"
    // becomes ".../feed/pkg/b.msix".
    QCOMPARE(items[1].packageUrl, QUrl(QStringLiteral("https://r.example/feed/pkg/b.msix")));
    QCOMPARE(items[1].releaseNotes, QUrl(QStringLiteral("https://r.example/feed/notes.html")));
    // An unfinished document and a root that is not rss both throw AppcastError rather than
    // yielding an empty list.
    QVERIFY_THROWS_EXCEPTION(parlo::AppcastError, parlo::parseAppcast("<rss><channel>", {}));
    QVERIFY_THROWS_EXCEPTION(parlo::AppcastError, parlo::parseAppcast("<html/>", {}));
}

void UpdaterTest::announcedReleaseIsOfferedOnlyWhenNewer_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("shortVersion");
    QTest::addColumn<QString>("minimumSystem");
    QTest::addColumn<bool>("offered");
    // What runs is 1.9.0, build 120, on system 10.0.
    QTest::newRow("newer minor, compared as numbers") << "130"
                                                      << "1.10.0"
                                                      << "" << true;
    // With equal short versions, build 121 against the running 120 still counts as newer.
    QTest::newRow("same version, newer build") << "121"
                                               << "1.9.0"
                                               << "" << true;
    QTest::newRow("the same release") << "120"
                                      << "1.9.0"
                                      << "" << false;
    QTest::newRow("older") << "110"
                           << "1.8.5"
                           << "" << false;
    // Newer than 1.9.0 but needs system 10.1, and the updater reports 10.0, so it is passed over.
    QTest::newRow("newer but needs a newer system") << "130"
                                                    << "1.10.0"
                                                    << "10.1" << false;
}

void UpdaterTest::announcedReleaseIsOfferedOnlyWhenNewer() {
    QFETCH(QString, version);
    QFETCH(QString, shortVersion);
    QFETCH(QString, minimumSystem);
    QFETCH(bool, offered);
    // Different content per row, so the saved file proves which release was downloaded.
    const QByteArray package = "package of " + version.toUtf8();
    server_->releases().setRelease(ReleaseFeed::Release{.version = version,
                                                        .shortVersion = shortVersion,
                                                        .package = package,
                                                        .signature = std::nullopt,
                                                        .minimumSystemVersion = minimumSystem});
    auto updater = makeUpdater();
    QSignalSpy ready(updater.get(), &parlo::Updater::updateReady);
    QSignalSpy upToDate(updater.get(), &parlo::Updater::upToDate);

    // A manual check, so an up-to-date result is signalled and counted below.
    const parlo::UpdateCheckResult result = tamber::testing::waitFor(updater->check(true));

    QCOMPARE(result.outcome, offered ? Outcome::updateReady : Outcome::upToDate);
    QCOMPARE(ready.size(), offered ? 1 : 0);
    QCOMPARE(upToDate.size(), offered ? 0 : 1);
    if (offered) {
        const auto offer = ready.at(0).at(0).value<parlo::UpdateOffer>();
        QCOMPARE(offer.version, shortVersion);
        // The release-notes link resolves against the server to /releases/notes.html.
        QCOMPARE(offer.releaseNotes,
                 QUrl(server_->baseUrl() + QStringLiteral("/releases/notes.html")));
        QFile saved(offer.packagePath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), package);
        // The verified package is kept inside the configured download folder.
        QVERIFY(offer.packagePath.startsWith(downloads_->path()));
    } else {
        // Nothing is downloaded or kept when no release is offered.
        QVERIFY(QDir(downloads_->path()).isEmpty());
    }
}

void UpdaterTest::unsafeOrUnverifiedUpdatesAreRefused_data() {
    QTest::addColumn<QString>("feed");
    QTest::addColumn<int>("tamper");
    QTest::addColumn<QString>("logLine");
    // Passed through the data table as int, so the test body compares against 1 and 2.
    enum { none, otherBytesSigned, foreignKey };
    QTest::newRow("plain HTTP to another host")
        << "http://releases.example.com/releases/appcast/appcast-windows-msix.xml" << int(none)
        << "Update check failed: the feed address is not HTTPS: http://releases.example.com/.*";
    QTest::newRow("tampered package") << QString() << int(otherBytesSigned)
                                      << "Update check failed: the signature of the 1.10.0 "
                                         "package does not match";
    QTest::newRow("signed by another key")
        << QString() << int(foreignKey)
        << "Update check failed: the signature of the 1.10.0 package does not match";
}

void UpdaterTest::unsafeOrUnverifiedUpdatesAreRefused() {
    QFETCH(QString, feed);
    QFETCH(int, tamper);
    QFETCH(QString, logLine);
    ReleaseFeed::Release release{.version = QStringLiteral("130"),
                                 .shortVersion = QStringLiteral("1.10.0"),
                                 .package = "the real package",
                                 .signature = std::nullopt,
                                 .minimumSystemVersion = {}};
    if (tamper == 1) {
        // The server announces a signature over other bytes than the package it serves, so
        // verification must fail.
        release.signature = server_->releases().sign("the package that was signed");
    }
    server_->releases().setRelease(release);
    // A second ReleaseFeed supplies a different public key, so the server's correct signature does
    // not match what the updater trusts.
    ReleaseFeed otherSigner;
    auto updater = makeUpdater(tamper == 2 ? otherSigner.publicKey() : QByteArray());
    // Only the first row replaces the feed, with plain HTTP to a non-loopback host; the others
    // keep the dev server's feed.
    if (!feed.isEmpty()) {
        updater->setFeedUrl(QUrl(feed));
    }
    QSignalSpy ready(updater.get(), &parlo::Updater::updateReady);
    // Anchored at both ends, so the whole debug line must match; the test fails if that message is
    // not printed.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^") + logLine + QStringLiteral("$")));

    const parlo::UpdateCheckResult result = tamber::testing::waitFor(updater->check(true));

    QCOMPARE(result.outcome, Outcome::failed);
    QCOMPARE(ready.size(), 0);
    // A refused package must not remain in the download folder.
    QVERIFY(QDir(downloads_->path()).isEmpty());
}

void UpdaterTest::scheduledCheckRunsOnceAnIntervalHasPassed() {
    // The announced release equals the running one, so every check here ends up to date.
    server_->releases().setRelease(ReleaseFeed::Release{.version = QStringLiteral("120"),
                                                        .shortVersion = QStringLiteral("1.9.0"),
                                                        .package = "same",
                                                        .signature = std::nullopt,
                                                        .minimumSystemVersion = {}});
    ManualClock* clock = nullptr;
    auto updater = makeUpdater({}, &clock);
    QSignalSpy finished(updater.get(), &parlo::Updater::checkFinished);
    QSignalSpy upToDate(updater.get(), &parlo::Updater::upToDate);
    // startUpdater runs the first quiet check; waiting for finished makes the first feed request
    // certain before the clock moves.
    tamber::testing::waitFor(parlo::startUpdater(*updater, feedUrl(), nullptr));
    QVERIFY(finished.wait());
    QCOMPARE(feedRequests(), 1);

    // One second short of the hour leaves the check idle; the final second starts the scheduled
    // one.
    clock->advance(3599s);
    QVERIFY(!updater->isChecking());
    clock->advance(1s);
    QVERIFY(updater->isChecking());
    QVERIFY(finished.wait());
    QCOMPARE(feedRequests(), 2);

    // A manual check half-way moves the next quiet one an interval past it.
    clock->advance(1800s);
    // The manual check resets the schedule: the next quiet one is due an hour after it, not after
    // the earlier quiet check.
    tamber::testing::waitFor(updater->check(true));
    QCOMPARE(feedRequests(), 3);
    clock->advance(3599s);
    QVERIFY(!updater->isChecking());
    clock->advance(1s);
    QVERIFY(updater->isChecking());
    QVERIFY(finished.wait());
    QCOMPARE(feedRequests(), 4);
    // Only the check the user asked for says that nothing is new.
    QCOMPARE(upToDate.size(), 1);
}

void UpdaterTest::startDoesNotWaitForTheReleaseServer() {
    server_->releases().setRelease(ReleaseFeed::Release{.version = QStringLiteral("130"),
                                                        .shortVersion = QStringLiteral("1.10.0"),
                                                        .package = "p",
                                                        .signature = std::nullopt,
                                                        .minimumSystemVersion = {}});
    // The feed answers only after ten minutes, far longer than the test waits.
    server_->faults().add({.path = kFeedPath,
                           .method = {},
                           .status = std::nullopt,
                           .delay = std::chrono::minutes(10)});
    auto updater = makeUpdater();

    tamber::testing::waitFor(parlo::startUpdater(*updater, feedUrl(), nullptr));

    // Started, and still waiting for the server that has not answered.
    QVERIFY(updater->isChecking());
}

void UpdaterTest::menuChannelStartsAManualCheck() {
    server_->releases().setRelease(ReleaseFeed::Release{.version = QStringLiteral("120"),
                                                        .shortVersion = QStringLiteral("1.9.0"),
                                                        .package = "same",
                                                        .signature = std::nullopt,
                                                        .minimumSystemVersion = {}});
    platform_channels::PluginHost host;
    QString error;
    // The plugin path is supplied as a build-time define; the host loads it and calls its
    // registration function.
    QVERIFY2(host.loadPlugin(QStringLiteral(MENU_HOST_PLUGIN_PATH),
                             QStringLiteral("MenuHostPluginRegisterWithRegistrar"), &error),
             qPrintable(error));
    auto updater = makeUpdater();
    QSignalSpy finished(updater.get(), &parlo::Updater::checkFinished);
    // Passing the host gives startUpdater the channel through which the plugin's menu messages
    // arrive.
    tamber::testing::waitFor(parlo::startUpdater(*updater, feedUrl(), &host));
    QVERIFY(finished.wait());  // the quiet check of the start
    // Created after the start's quiet check, so it sees only the check the menu triggers.
    QSignalSpy upToDate(updater.get(), &parlo::Updater::upToDate);
    const platform_channels::AppMethodChannel menu(QStringLiteral("menu_host_test"), &host);

    QTest::ignoreMessage(QtDebugMsg, "Updater menu: unknown method installNow");
    const platform_channels::EncodableValue unknown(std::string("installNow"));
    // An unknown method is logged and ignored; it must not start a check.
    tamber::testing::waitFor(menu.invokeMethod(QStringLiteral("press"), unknown));
    const platform_channels::EncodableValue check(std::string("checkForUpdates"));
    tamber::testing::waitFor(menu.invokeMethod(QStringLiteral("press"), check));

    QVERIFY(upToDate.wait());
    // The start's check plus the menu's checkForUpdates; the unknown method added no request.
    QCOMPARE(feedRequests(), 2);
}

void UpdaterTest::noticeOffersTheVerifiedPackage() {
    server_->releases().setRelease(ReleaseFeed::Release{.version = QStringLiteral("130"),
                                                        .shortVersion = QStringLiteral("1.10.0"),
                                                        .package = "p",
                                                        .signature = std::nullopt,
                                                        .minimumSystemVersion = {}});
    auto updater = makeUpdater();
    // The window is shown before the check so that the notice is presented at once instead of
    // being held for a later Show.
    QWidget window;
    window.resize(450, 600);
    auto* toasts = new tamber::ToastArea(new QWidget, &window);
    toasts->resize(window.size());
    window.show();
    QList<parlo::UpdateOffer> opened;
    // The view finder returns the toast area's content, so the notice opens there, and the opener
    // records offers instead of launching an installer.
    parlo::UpdateNotice notice(
        *updater, &window, [toasts] { return toasts->content(); },
        [&opened](const parlo::UpdateOffer& offer) { opened.append(offer); });

    // A quiet check still opens the notice, because this release has not been offered before.
    tamber::testing::waitFor(updater->check(false));
    QVERIFY(notice.openNotice());
    auto* later =
        notice.openNotice()->findChild<QAbstractButton*>(QStringLiteral("updateLaterButton"));
    QVERIFY(later);
    QCOMPARE(later->text(), QStringLiteral("Später"));
    QTest::mouseClick(later, Qt::LeftButton);
    // The notice counts as gone when it is either cleared or closed.
    QTRY_VERIFY(!notice.openNotice() || notice.openNotice()->isClosed());
    // "Später" closes the notice without passing the offer to the opener.
    QVERIFY(opened.isEmpty());

    // A quiet check does not bring the same release up again; a manual one does.
    tamber::testing::waitFor(updater->check(false));
    QTRY_VERIFY(!notice.openNotice() || notice.openNotice()->isClosed());
    // A manual check offers the same release again and opens a new notice.
    tamber::testing::waitFor(updater->check(true));
    QVERIFY(notice.openNotice() && !notice.openNotice()->isClosed());
    auto* install =
        notice.openNotice()->findChild<QAbstractButton*>(QStringLiteral("updateInstallButton"));
    QVERIFY(install);
    QTest::mouseClick(install, Qt::LeftButton);
    // Only the install button hands the offer to the opener, once.
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).version, QStringLiteral("1.10.0"));

    // Nothing newer on a manual check: a short toast.
    server_->releases().setRelease(ReleaseFeed::Release{.version = QStringLiteral("120"),
                                                        .shortVersion = QStringLiteral("1.9.0"),
                                                        .package = "p",
                                                        .signature = std::nullopt,
                                                        .minimumSystemVersion = {}});
    // Now the announced release is the running one, so a manual check ends up to date and
    // UpdateNotice shows its toast.
    tamber::testing::waitFor(updater->check(true));
    QTRY_COMPARE(toasts->toasts().size(), 1);
    QCOMPARE(toasts->toasts().at(0)->title(), QStringLiteral("Parlo ist aktuell"));
}

QTEST_MAIN(UpdaterTest)
#include "updater_test.moc"
