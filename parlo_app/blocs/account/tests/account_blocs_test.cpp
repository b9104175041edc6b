#include "parlo_app/blocs/account/feedback_bloc.h"
#include "parlo_app/blocs/account/user_bloc.h"

#include "tamber_auth/login/tests/loopback_http_peer.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/uncaught_error.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using parlo::AccountDataError;
using parlo::FeedbackBloc;
using parlo::FeedbackCategory;
using parlo::UserBloc;
using parlo::UserSettings;
using tamber::testing::LoopbackHttpPeer;
using Reply = LoopbackHttpPeer::Reply;

namespace {

const QByteArray kUser =
    "{\"user\":{\"id\":\"u-1\",\"email\":\"ada@example.org\",\"emailVerified\":true,"
    "\"name\":\"Ada\",\"createdAt\":\"2024-01-01T00:00:00.000Z\","
    "\"updatedAt\":\"2024-01-02T00:00:00.000Z\"}}";

// A backend on the loopback interface, reached through the real backend client with the
// bearer token of a signed-in session kept in the Secret Service.
struct BackendFixture {
    LoopbackHttpPeer peer;
    tamber::SecureKeyValueStore store{QStringLiteral("parlo_account_test_") +
                                      QUuid::createUuid().toString(QUuid::Id128)};
    std::unique_ptr<tamber::TamberAuthApiController> auth;
    std::unique_ptr<parlo::ParloBackendBloc> backend;
    QList<QString> uncaught;

    BackendFixture() {
        peer.start();
        QUrl authUrl = peer.baseUrl();
        authUrl.setPath(QStringLiteral("/auth"));
        auth = std::make_unique<tamber::TamberAuthApiController>(authUrl, store);
        if (!tamber::testing::waitUntil(
                auth->sessionSubject(), [](const auto& state) { return state.has_value(); },
                std::chrono::seconds(10))) {
            throw std::runtime_error("the stored session was never read");
        }
        tamber::testing::waitFor(auth->setSession(tamber::AuthSession{
            QStringLiteral("s-1"), QStringLiteral("bearer-1"),
            *tamber::rest::Instant::parseIso8601(QStringLiteral("2099-01-01T00:00:00Z"))}));
        backend = tamber::testing::waitFor(parlo::ParloBackendBloc::create(*auth, peer.baseUrl()));
        tamber::setUncaughtErrorHandler([this](std::exception_ptr error, const QString&) {
            uncaught.append(tamber::describeError(error));
        });
    }
    ~BackendFixture() {
        tamber::setUncaughtErrorHandler({});
        try {
            tamber::testing::waitFor(store.removeValue(QStringLiteral("parlo_auth_session")));
        } catch (...) {
        }
    }

    void answer(QHash<QByteArray, Reply> byPath) {
        peer.setHandler([byPath](const LoopbackHttpPeer::Request& request) {
            return byPath.value(request.path(), Reply{404, "text/plain", "Not Found", {}});
        });
    }
};

}  // namespace

class UserBlocTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        tamber::SecureKeyValueStore probe(QStringLiteral("parlo_account_test_probe"));
        try {
            tamber::testing::waitFor(probe.setString(QStringLiteral("probe"), QStringLiteral("1")));
            tamber::testing::waitFor(probe.removeValue(QStringLiteral("probe")));
        } catch (const std::exception& error) {
            QFAIL(qPrintable(QStringLiteral("the Secret Service (gnome-keyring on the session bus) "
                                            "is needed: ") +
                             QString::fromUtf8(error.what())));
        }
    }

    void creationLoadsUserThenSettings() {
        BackendFixture f;
        f.answer({{"/auth/v1/user/get_user", Reply{200, "application/json", kUser, {}}},
                  {"/user/v1/get_user_settings",
                   Reply{200, "application/json", "{\"use_recordings_for_training\":true}", {}}}});
        UserBloc bloc(*f.backend);
        QVERIFY(!bloc.user().value());
        QVERIFY(!bloc.userSettings().value());
        QTRY_VERIFY(bloc.userSettings().value().has_value());
        QCOMPARE(bloc.user().value()->name, QStringLiteral("Ada"));
        QCOMPARE(bloc.user().value()->email, QStringLiteral("ada@example.org"));
        QVERIFY(*bloc.userSettings().value() == UserSettings{true});
        QCOMPARE(f.peer.requests().size(), 2);
        QCOMPARE(f.peer.requests()[0].path(), QByteArray("/auth/v1/user/get_user"));
        QCOMPARE(f.peer.requests()[1].path(), QByteArray("/user/v1/get_user_settings"));
        for (const auto& request : f.peer.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer bearer-1"));
        }
        QVERIFY(f.uncaught.isEmpty());
    }

    void unauthorizedUserLeavesEverythingEmpty() {
        BackendFixture f;
        f.answer({{"/auth/v1/user/get_user",
                   Reply{401, "application/json", "{\"detail\":\"Unauthorized\"}", {}}},
                  {"/user/v1/get_user_settings",
                   Reply{200, "application/json", "{\"use_recordings_for_training\":true}", {}}}});
        UserBloc bloc(*f.backend);
        QTRY_COMPARE(f.uncaught.size(), 1);  // the unawaited first refresh failed
        QVERIFY_THROWS_EXCEPTION(AccountDataError, tamber::testing::waitFor(bloc.refreshData()));
        QVERIFY(!bloc.user().value());
        QVERIFY(!bloc.userSettings().value());
        QCOMPARE(f.peer.requestsTo("/user/v1/get_user_settings").size(), 0);
    }

    void failuresKeepEarlierValues_data() {
        QTest::addColumn<int>("userStatus");
        QTest::addColumn<int>("settingsStatus");
        QTest::addColumn<bool>("transportFailure");
        QTest::newRow("settings 500") << 200 << 500 << false;
        QTest::newRow("user 403") << 403 << 200 << false;
        QTest::newRow("connection refused") << 200 << 200 << true;
    }
    void failuresKeepEarlierValues() {
        QFETCH(int, userStatus);
        QFETCH(int, settingsStatus);
        QFETCH(bool, transportFailure);
        BackendFixture f;
        f.answer({{"/auth/v1/user/get_user", Reply{200, "application/json", kUser, {}}},
                  {"/user/v1/get_user_settings",
                   Reply{200, "application/json", "{\"use_recordings_for_training\":false}", {}}}});
        UserBloc bloc(*f.backend);
        QTRY_VERIFY(bloc.userSettings().value().has_value());

        const QByteArray renamed = QByteArray(kUser).replace("\"Ada\"", "\"Ada L\"");
        f.answer({{"/auth/v1/user/get_user", Reply{userStatus, "application/json", renamed, {}}},
                  {"/user/v1/get_user_settings", Reply{settingsStatus,
                                                       "application/json",
                                                       "{\"use_recordings_for_training\":true}",
                                                       {}}}});
        if (transportFailure) {
            f.peer.close();
            QVERIFY_THROWS_EXCEPTION(tamber::rest::TransportError,
                                     tamber::testing::waitFor(bloc.refreshData()));
        } else {
            QVERIFY_THROWS_EXCEPTION(AccountDataError,
                                     tamber::testing::waitFor(bloc.refreshData()));
        }
        const bool userArrived = !transportFailure && userStatus == 200;
        QCOMPARE(bloc.user().value()->name,
                 userArrived ? QStringLiteral("Ada L") : QStringLiteral("Ada"));
        QVERIFY(*bloc.userSettings().value() == UserSettings{false});
    }

    // The stored change counts, not the refresh after it; a refused change is a failure.
    void trainingConsentChange_data() {
        QTest::addColumn<int>("updateStatus");
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("shown");
        QTest::newRow("stored and read back") << 200 << 200 << false << true;
        QTest::newRow("stored, reading back fails") << 200 << 500 << false << false;
        QTest::newRow("refused") << 500 << 200 << true << false;
    }
    void trainingConsentChange() {
        QFETCH(int, updateStatus);
        QFETCH(int, refreshStatus);
        QFETCH(bool, fails);
        QFETCH(bool, shown);
        BackendFixture f;
        f.answer({{"/auth/v1/user/get_user", Reply{200, "application/json", kUser, {}}},
                  {"/user/v1/get_user_settings",
                   Reply{200, "application/json", "{\"use_recordings_for_training\":false}", {}}}});
        UserBloc bloc(*f.backend);
        QTRY_VERIFY(bloc.userSettings().value().has_value());

        f.answer(
            {{"/auth/v1/user/get_user", Reply{200, "application/json", kUser, {}}},
             {"/user/v1/update_user_settings", Reply{updateStatus, "application/json", "{}", {}}},
             {"/user/v1/get_user_settings", Reply{refreshStatus,
                                                  "application/json",
                                                  "{\"use_recordings_for_training\":true}",
                                                  {}}}});
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(
                AccountDataError, tamber::testing::waitFor(bloc.setUseRecordingsForTraining(true)));
        } else {
            tamber::testing::waitFor(bloc.setUseRecordingsForTraining(true));
        }
        const auto updates = f.peer.requestsTo("/user/v1/update_user_settings");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].method, QByteArray("POST"));
        QVERIFY(updates[0].body.contains("\"use_recordings_for_training\":true"));
        QCOMPARE(f.peer.requestsTo("/user/v1/get_user_settings").size(), fails ? 1 : 2);
        QVERIFY(*bloc.userSettings().value() == UserSettings{shown});
        QVERIFY(f.uncaught.isEmpty());
    }
};

class FeedbackBlocTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tamber::ToastArea> area_;

private Q_SLOTS:
    void init() { area_ = std::make_unique<tamber::ToastArea>(new QWidget); }
    void cleanup() { area_.reset(); }

    void freshFormSendsGeneralAndFive() {
        BackendFixture f;
        f.answer({{"/main/v1/submit_feedback",
                   Reply{200,
                         "application/json",
                         "{\"success\":true,\"message\":\"ok\",\"feedback\":{\"id\":\"f1\","
                         "\"category\":\"general\",\"rating\":5,\"feedback\":\"x\","
                         "\"created_at\":\"2024-01-01T00:00:00\"}}",
                         {}}}});
        FeedbackBloc bloc(*f.backend);
        QCOMPARE(bloc.rating().value(), 5);
        QVERIFY(bloc.category().value() == FeedbackCategory::general);
        QVERIFY(!bloc.sending().value());
        QList<bool> sending;
        auto subscription = bloc.sending().listen([&](bool value) { sending.append(value); });
        bloc.text().setText(QStringLiteral("  Tolle App \"wirklich\"  "));
        auto submit = bloc.submitFeedback();
        QVERIFY(bloc.sending().value());
        QVERIFY(tamber::testing::waitFor(std::move(submit)));
        QCOMPARE(f.peer.requests().size(), 1);
        const auto request = f.peer.requests()[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer bearer-1"));
        QCOMPARE(request.body, QByteArray("{\"category\":\"general\",\"rating\":5,\"feedback\":\"  "
                                          "Tolle App \\\"wirklich\\\"  \"}"));
        QTRY_COMPARE(sending, (QList<bool>{false, true, false}));
        const auto toasts = area_->toasts();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->title(), QStringLiteral("Feedback erfolgreich gesendet. Danke!"));
        QVERIFY(!toasts[0]->subtitle());
        QVERIFY(toasts[0]->type() == tamber::ToastType::success);
        QVERIFY(toasts[0]->closesItself());
        QCOMPARE(bloc.text().text(), QStringLiteral("  Tolle App \"wirklich\"  "));
    }

    void outcomeToasts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("success");
        QTest::newRow("500") << 500 << QByteArray("Internal Server Error") << false << false;
        QTest::newRow("422") << 422 << QByteArray("{\"detail\":[]}") << false << false;
        QTest::newRow("200 success false")
            << 200
            << QByteArray(
                   "{\"success\":false,\"message\":\"m\",\"feedback\":{\"id\":\"f\",\"category\":"
                   "\"bug\","
                   "\"rating\":1,\"feedback\":\"x\",\"created_at\":\"c\"}}")
            << false << true;
        QTest::newRow("200 undecodable")
            << 200 << QByteArray("{\"success\":true}") << false << false;
        QTest::newRow("refused") << 200 << QByteArray() << true << false;
    }
    void outcomeToasts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QFETCH(bool, success);
        BackendFixture f;
        f.answer({{"/main/v1/submit_feedback", Reply{status, "application/json", body, {}}}});
        if (refused) {
            f.peer.close();
        }
        FeedbackBloc bloc(*f.backend);
        bloc.category().add(FeedbackCategory::featureRequest);
        bloc.rating().add(2);
        bloc.text().setText(QStringLiteral("Mehr Sprachen"));
        // The page stays open on anything but an accepted send.
        QCOMPARE(tamber::testing::waitFor(bloc.submitFeedback()), success);
        QVERIFY(!bloc.sending().value());
        if (!refused) {
            QCOMPARE(f.peer.requests().size(), 1);
            QCOMPARE(f.peer.requests()[0].body,
                     QByteArray("{\"category\":\"featureRequest\",\"rating\":2,\"feedback\":\"Mehr "
                                "Sprachen\"}"));
        }
        const auto toasts = area_->toasts();
        QCOMPARE(toasts.size(), 1);
        if (success) {
            QCOMPARE(toasts[0]->title(), QStringLiteral("Feedback erfolgreich gesendet. Danke!"));
            QVERIFY(toasts[0]->type() == tamber::ToastType::success);
        } else {
            QCOMPARE(toasts[0]->title(), QStringLiteral("Fehler beim Senden des Feedbacks."));
            QCOMPARE(toasts[0]->subtitle(),
                     std::optional<QString>(QStringLiteral("Bitte versuchen Sie es erneut.")));
            QVERIFY(toasts[0]->type() == tamber::ToastType::error);
            QVERIFY(!toasts[0]->closesItself());
        }
        QCOMPARE(bloc.rating().value(), 2);
        QCOMPARE(bloc.text().text(), QStringLiteral("Mehr Sprachen"));
    }

    void categoryNames() {
        QCOMPARE(parlo::feedbackCategoryName(FeedbackCategory::bug), QStringLiteral("bug"));
        QCOMPARE(parlo::feedbackCategoryName(FeedbackCategory::general), QStringLiteral("general"));
        QCOMPARE(parlo::feedbackCategoryName(FeedbackCategory::featureRequest),
                 QStringLiteral("featureRequest"));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        UserBlocTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        FeedbackBlocTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "account_blocs_test.moc"
