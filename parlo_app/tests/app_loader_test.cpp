#include "devserver/dev_server.h"
#include "parlo_app/core/app_core.h"
#include "parlo_app/core/native_services.h"
#include "parlo_app/core/session_migration.h"
#include "parlo_app/loader/app_loader.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "tamber_auth/session/auth_session_store.h"
#include "tamber_utils/async/uncaught_error.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <map>

using namespace parlo;
namespace tt = tamber::testing;

namespace {

const QString kSessionKey = QString::fromLatin1(tamber::AuthSessionStore::kKey);

// The global keyboard listener, counting the listens that are open.
class CountingHotkeys final : public parlo_native_tools::HotkeyListener {
public:
    int open = 0;
    tamber::Stream<parlo_native_tools::KeyCodeEvent> listen(const QList<int>&) override {
        return tamber::Stream<parlo_native_tools::KeyCodeEvent>::create(
            [this](const tamber::StreamSink<parlo_native_tools::KeyCodeEvent>&) {
                ++open;
                return tamber::Subscription([this] { --open; });
            });
    }
    QCoro::Task<> clearAll() override { co_return; }
};

// USB HID with no device, counting the open watches and listens.
class CountingHid final : public parlo_native_tools::UsbHidDevices {
public:
    int open = 0;
    QCoro::Task<QList<parlo_native_tools::UsbHidDeviceInfo>> listDevices() override {
        co_return QList<parlo_native_tools::UsbHidDeviceInfo>{};
    }
    tamber::Stream<QList<parlo_native_tools::UsbHidDeviceInfo>> watchDevices() override {
        return counted<QList<parlo_native_tools::UsbHidDeviceInfo>>();
    }
    tamber::Stream<parlo_native_tools::UsbHidKeyEvent> listen(int, int) override {
        return counted<parlo_native_tools::UsbHidKeyEvent>();
    }
    tamber::Stream<parlo_native_tools::UsbHidReportEvent> listenReports(int, int) override {
        return counted<parlo_native_tools::UsbHidReportEvent>();
    }
    QCoro::Task<bool> sendData(QByteArray) override { co_return true; }

private:
    template <typename T>
    tamber::Stream<T> counted() {
        return tamber::Stream<T>::create([this](const tamber::StreamSink<T>&) {
            ++open;
            return tamber::Subscription([this] { --open; });
        });
    }
};

// A key-value store whose every call fails, as the secure store does without a keyring.
class BrokenStore final : public tamber::KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> getString(QString) override {
        throw tamber::KeyValueStoreError("Secure storage is unavailable");
        co_return std::nullopt;
    }
    QCoro::Task<> setString(QString, QString) override {
        throw tamber::KeyValueStoreError("Secure storage is unavailable");
        co_return;
    }
    QCoro::Task<> removeValue(QString) override {
        throw tamber::KeyValueStoreError("Secure storage is unavailable");
        co_return;
    }
};

// Holds a build back until released, so that values can arrive while it runs.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release() {
        open = true;
        Q_EMIT released();
    }
Q_SIGNALS:
    void released();
};

QCoro::Task<> untilOpen(Gate& gate) {
    if (!gate.open) {
        co_await qCoro(&gate, &Gate::released);
    }
}

QString databasePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(AuthenticatedCore::kDatabaseName + QStringLiteral(".sqlite"));
}

int rowCount(const QString& table) {
    const QString path = databasePath();
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {path, QStringLiteral("SELECT count(*) FROM %1;").arg(table)});
    sqlite.waitForFinished();
    return sqlite.readAllStandardOutput().trimmed().toInt();
}

}  // namespace

class AppLoaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> server_;
    std::unique_ptr<DesktopWindowUtils> window_;
    CountingHotkeys hotkeys_;
    CountingHid hid_;
    std::unique_ptr<NativeServices> native_;
    std::unique_ptr<AppCore> core_;
    int builds_ = 0;
    int loginResizes_ = 0;
    QStringList uncaught_;

    std::unique_ptr<AppCore> buildCore(AppCore::Stores stores) {
        return tt::waitFor(buildAppCore(ServerEnvironment::forBackendUrl(server_->baseUrl()),
                                    std::move(stores), *native_));
    }

    AppLoader::Options options(AppLoader::AuthenticatedCoreBuilder build = buildAuthenticatedCore) {
        return AppLoader::Options{
            .buildAuthenticatedCore =
                [this, build](AppCore& core) {
                    ++builds_;
                    return build(core);
                },
            .buildView = {},
            .resizeForLogin = [this] { ++loginResizes_; },
        };
    }

    void signUp(const QString& email) {
        const auto result = tt::waitFor(core_->auth().loginController().signUpWithEmail(
            email, QStringLiteral("Alex"), QStringLiteral("a-long-password")));
        QVERIFY(std::holds_alternative<tamber::SuccessfulLoginResult>(result));
    }

    static void waitForPhase(AppLoader& loader, AppLoader::Phase phase) {
        QTRY_COMPARE(loader.phase(), phase);
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_app_loader_test"));
        server_ = std::make_unique<devserver::DevServer>();
        QVERIFY(server_->listen());
        native_ = std::make_unique<NativeServices>(NativeServices{
            .hotkeys = hotkeys_,
            .usbHid = hid_,
            .autoPaste = [](AppSettingsBloc&) { return AutoPaste([](const QString&) {}); },
        });
        tamber::setUncaughtErrorHandler([this](std::exception_ptr error, const QString&) {
            uncaught_.append(tamber::describeError(error));
        });
    }

    void init() {
        QSettings().clear();
        QFile::remove(databasePath());
        window_ = std::make_unique<DesktopWindowUtils>();
        tt::waitFor(tamber::SecureKeyValueStore(AppCore::kCredentialsNamespace).removeValue(kSessionKey));
        core_ = buildCore(platformStores());
        builds_ = 0;
        loginResizes_ = 0;
        uncaught_.clear();
    }

    void cleanup() {
        core_.reset();
        window_.reset();
    }

    // Signed out, signed in, renewed: one build, one app session, and the renewal and a late
    // second sign-in leave the running core and its rows alone.
    void signInBuildsOneCoreThatSessionsDoNotReplace() {
        AppLoader loader(*core_, options());
        QCOMPARE(loader.phase(), AppLoader::Phase::loading);
        waitForPhase(loader, AppLoader::Phase::login);
        QVERIFY(loader.loginCore());
        QCOMPARE(loginResizes_, 1);

        signUp(QStringLiteral("one@example.org"));
        waitForPhase(loader, AppLoader::Phase::authenticated);
        AuthenticatedCore* signedIn = loader.authenticatedCore();
        QVERIFY(signedIn);
        QVERIFY(!loader.loginCore());
        QCOMPARE(rowCount(QStringLiteral("app_sessions")), 1);

        QVERIFY(tt::waitFor(core_->auth().apiController().renewSession()));
        const auto session = core_->auth().apiController().currentSession();
        tt::waitFor(core_->auth().loginController().internalHandleSignIn(*session));
        // Both values (not known, then the session) have been delivered by now.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(loader.phase(), AppLoader::Phase::authenticated);
        QCOMPARE(loader.authenticatedCore(), signedIn);
        QCOMPARE(builds_, 1);
        QCOMPARE(rowCount(QStringLiteral("app_sessions")), 1);
    }

    // Signing out drops the signed-in core with everything it listens to; signing in again
    // starts from an empty history.
    void signOutEndsTheCoreAndItsListeners() {
        AppLoader loader(*core_, options());
        waitForPhase(loader, AppLoader::Phase::login);
        signUp(QStringLiteral("two@example.org"));
        waitForPhase(loader, AppLoader::Phase::authenticated);
        QTRY_VERIFY(hotkeys_.open > 0);
        QTRY_VERIFY(hid_.open > 0);

        tt::waitFor(core_->auth().loginController().signOut());
        waitForPhase(loader, AppLoader::Phase::login);
        QVERIFY(!loader.authenticatedCore());
        QCOMPARE(hotkeys_.open, 0);
        QCOMPARE(hid_.open, 0);
        QCOMPARE(loginResizes_, 2);

        tt::waitFor(core_->auth().loginController().signInWithEmail(
            QStringLiteral("two@example.org"), QStringLiteral("a-long-password")));
        waitForPhase(loader, AppLoader::Phase::authenticated);
        QCOMPARE(rowCount(QStringLiteral("app_sessions")), 2);
        QCOMPARE(rowCount(QStringLiteral("recordings")), 0);
    }

    // A transcript edit still waiting for its save is written when the signed-in core goes,
    // before the core closes its database.
    void signOutWritesAPendingTranscriptEdit() {
        AppLoader loader(*core_, options());
        waitForPhase(loader, AppLoader::Phase::login);
        signUp(QStringLiteral("edits@example.org"));
        waitForPhase(loader, AppLoader::Phase::authenticated);
        AuthenticatedCore& signedIn = *loader.authenticatedCore();
        const Recording row = tt::waitFor(signedIn.database().recordingsDao().insertRecording(
            RecordingsTableCompanion::insert(CloudRecordingId(QStringLiteral("c1")),
                                             signedIn.appSession().id, QStringLiteral("m1"),
                                             QStringLiteral("Hallo"), RecordingStatus::waiting,
                                             RecordingFileType::flac, std::chrono::seconds(1))));
        RecordingDetailsBloc& details = signedIn.recordingDetails();
        tt::waitFor(details.loadRecording(row.id));
        QVERIFY(details.controller().value());
        details.controller().value()->onTextChanged(QStringLiteral("Hallo, Welt"));

        tt::waitFor(core_->auth().loginController().signOut());
        waitForPhase(loader, AppLoader::Phase::login);
        QVERIFY(!loader.authenticatedCore());
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {databasePath(), QStringLiteral("SELECT edited_text FROM recordings;")});
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(sqlite.readAllStandardOutput().trimmed(), QByteArray("Hallo, Welt"));
        QVERIFY2(uncaught_.isEmpty(), qPrintable(uncaught_.join(QLatin1Char('\n'))));
    }

    // A sign-out while the signed-in core is still being built wins: the finished core never
    // goes on screen, and a session arriving meanwhile does not start a second build.
    void signOutWhileBuildingDiscardsTheCore() {
        Gate gate;
        bool finished = false;
        AppLoader loader(*core_, options([&](AppCore& app) -> QCoro::Task<std::unique_ptr<AuthenticatedCore>> {
            co_await untilOpen(gate);
            auto built = co_await buildAuthenticatedCore(app);
            finished = true;
            co_return built;
        }));
        waitForPhase(loader, AppLoader::Phase::login);
        signUp(QStringLiteral("three@example.org"));
        QTRY_VERIFY(loader.isBuildingAuthenticatedCore());
        QVERIFY(tt::waitFor(core_->auth().apiController().renewSession()));
        QCoreApplication::processEvents();
        QCOMPARE(builds_, 1);

        tt::waitFor(core_->auth().loginController().signOut());
        waitForPhase(loader, AppLoader::Phase::login);
        gate.release();
        QTRY_VERIFY(finished);
        QCoreApplication::processEvents();
        QCOMPARE(loader.phase(), AppLoader::Phase::login);
        QVERIFY(!loader.authenticatedCore());
        QTRY_COMPARE(hotkeys_.open, 0);
    }

    // A failing build is reported with its text, the loader stays where it was and the
    // stored session is kept for the next start.
    void buildFailureIsReportedAndKeepsTheSession() {
        AppLoader loader(*core_, options([](AppCore&) -> QCoro::Task<std::unique_ptr<AuthenticatedCore>> {
            throw std::runtime_error("The recordings folder cannot be created");
            co_return std::unique_ptr<AuthenticatedCore>{};
        }));
        QSignalSpy failed(&loader, &AppLoader::authenticatedCoreFailed);
        waitForPhase(loader, AppLoader::Phase::login);
        signUp(QStringLiteral("four@example.org"));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), QStringLiteral("The recordings folder cannot be created"));
        QCOMPARE(uncaught_, QStringList{QStringLiteral("The recordings folder cannot be created")});
        QCOMPARE(loader.phase(), AppLoader::Phase::loading);
        QCOMPARE(loader.failureMessage(), QStringLiteral("The recordings folder cannot be created"));
        QVERIFY(tt::waitFor(tamber::SecureKeyValueStore(AppCore::kCredentialsNamespace)
                            .getString(kSessionKey)));
    }

    // Where an old plain-text session goes, by what the two stores hold.
    void oldPlainSessionMovesOnlyIntoWorkingSecureStorage() {
        tamber::SecureKeyValueStore secure(AppCore::kCredentialsNamespace);
        tamber::SharedPreferencesKeyValueStore plain(AppCore::kCredentialsNamespace);
        BrokenStore broken;

        tt::waitFor(plain.setString(kSessionKey, QStringLiteral("old")));
        QCOMPARE(tt::waitFor(moveOldPlainSession(broken, plain)), SessionMigration::secureUnavailable);
        QCOMPARE(tt::waitFor(plain.getString(kSessionKey)), std::optional<QString>(QStringLiteral("old")));

        QCOMPARE(tt::waitFor(moveOldPlainSession(secure, plain)), SessionMigration::moved);
        QCOMPARE(tt::waitFor(secure.getString(kSessionKey)), std::optional<QString>(QStringLiteral("old")));
        QVERIFY(!tt::waitFor(plain.getString(kSessionKey)));

        tt::waitFor(plain.setString(kSessionKey, QStringLiteral("older")));
        QCOMPARE(tt::waitFor(moveOldPlainSession(secure, plain)), SessionMigration::alreadySecure);
        QCOMPARE(tt::waitFor(secure.getString(kSessionKey)), std::optional<QString>(QStringLiteral("old")));
        QCOMPARE(tt::waitFor(plain.getString(kSessionKey)), std::optional<QString>(QStringLiteral("older")));

        tt::waitFor(secure.removeValue(kSessionKey));
        tt::waitFor(plain.removeValue(kSessionKey));
        QCOMPARE(tt::waitFor(moveOldPlainSession(secure, plain)), SessionMigration::nothingToMove);
        // With nothing to move the keyring is not asked at all (a start would wait for it).
        QCOMPARE(tt::waitFor(moveOldPlainSession(broken, plain)), SessionMigration::nothingToMove);
    }

    // Without working secure storage the app still starts signed out and says why.
    void brokenSecureStorageStartsSignedOutWithAProblem() {
        core_.reset();
        auto stores = platformStores();
        stores.credentials = std::make_unique<BrokenStore>();
        core_ = buildCore(std::move(stores));
        QTRY_VERIFY(core_->secureStorageProblem().value().has_value());
        AppLoader loader(*core_, options());
        waitForPhase(loader, AppLoader::Phase::login);
    }
};

QTEST_MAIN(AppLoaderTest)
#include "app_loader_test.moc"
