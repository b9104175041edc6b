// Latency of a hotkey dictation with the real recorder and the devserver:
//   start: key-down event in the application -> recorder running (pre-warmed "virtual_mic");
//   upload: key-up after 300 ms of recording -> transcription request at the devserver
//           (in-process, loopback HTTP, so the figure includes reaching the server).
// Run inside scripts/with-test-env: dictation_benchmark
#include "devserver/dev_server.h"
#include "devserver/transcription_engine.h"
#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace parlo;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<Clock::rep> requestArrived{0};
std::atomic<int> requests{0};

// Notes when each transcription request reaches the devserver.
class TimingEngine final : public devserver::TranscriptionEngine {
public:
    QString modelName() const override { return QStringLiteral("benchmark-model"); }
    QString transcribe(const devserver::TranscriptionInput&) override {
        requestArrived = Clock::now().time_since_epoch().count();
        ++requests;
        return QStringLiteral("Hallo Welt");
    }
};

// The application's side of the global keyboard listener: events are sent in directly, so the
// figure starts at the key event the application receives.
class DirectKeyboard final : public parlo_native_tools::HotkeyListener {
public:
    tamber::Stream<parlo_native_tools::KeyCodeEvent> listen(const QList<int>&) override {
        return keys_.stream();
    }
    QCoro::Task<> clearAll() override { co_return; }
    void send(int code, parlo_native_tools::KeyCodeEventType type) { keys_.add({code, type}); }

private:
    tamber::StreamController<parlo_native_tools::KeyCodeEvent> keys_;
};

double ms(Clock::rep from, Clock::rep to) {
    return std::chrono::duration<double, std::milli>(Clock::duration(to - from)).count();
}

void print(const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-8s n=%zu median=%.2f ms p90=%.2f ms max=%.2f ms\n", name, values.size(),
                values[values.size() / 2], values[values.size() * 9 / 10], values.back());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ParloBenchmarks"));
    QCoreApplication::setApplicationName(QStringLiteral("dictation_benchmark"));

    const InputDevice virtualMic{QStringLiteral("virtual_mic"), QStringLiteral("VirtualMic")};
    devserver::DevServer server(std::make_unique<TimingEngine>());
    if (!server.listen()) {
        std::fprintf(stderr, "the devserver cannot listen\n");
        return 1;
    }
    tamber::SecureKeyValueStore secure(QStringLiteral("parlo_dictation_benchmark_") +
                                       QUuid::createUuid().toString(QUuid::Id128));
    tamber::TamberAuthApiController auth(QUrl(server.baseUrl() + QStringLiteral("/auth")), secure);
    if (!tamber::testing::waitUntil(
            auth.sessionSubject(), [](const auto& state) { return state.has_value(); },
            std::chrono::seconds(10))) {
        std::fprintf(stderr, "the stored session was never read (Secret Service missing?)\n");
        return 1;
    }
    const QString email = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@x.de");
    const auto signUp = tamber::testing::waitFor(auth.api().v1UserSignUpEmailPost(
        {QStringLiteral("Ann"), email, QStringLiteral("correct horse")}));
    if (!signUp.body) {
        std::fprintf(stderr, "sign-up at the devserver failed\n");
        return 1;
    }
    tamber::testing::waitFor(
        auth.setSession({signUp.body->sessionId, signUp.body->token, signUp.body->expiresAt}));
    auto backend = tamber::testing::waitFor(ParloBackendBloc::create(auth, QUrl(server.baseUrl())));

    QTemporaryDir dir;
    tamber::SharedPreferencesKeyValueStore store(QStringLiteral("parlo_dictation_benchmark_") +
                                                 QUuid::createUuid().toString(QUuid::Id128));
    AppSettingsBloc settings(store);
    tamber::testing::waitFor(settings.updateAppSettings(AppSettings::defaults()));
    AppDatabase database(DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite"))));
    const AppSession session =
        tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
    RecordingFileStore files(
        std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()}));
    tamber::ToastArea toasts;
    int pasted = 0;
    DictationBloc bloc(database, session, settings, *backend, files,
                       [&pasted](const QString&) { ++pasted; });
    if (!QTest::qWaitFor([&] { return bloc.inputDevices().value().contains(virtualMic); })) {
        std::fprintf(stderr, "the virtual microphone (virtual_mic) is missing\n");
        return 1;
    }
    tamber::testing::waitFor(settings.updateAppSettings(settings.settings().value()->copyWith(
        {.inputDeviceId = tamber::SelectedValue<std::optional<QString>>(virtualMic.id)})));
    (void)QTest::qWaitFor([&] { return bloc.selectedInputDevice() == virtualMic; });
    QTest::qWait(500);  // lets the pre-warm of the selected device settle

    NavigationBloc navigation(settings, [](QSize) {});
    DirectKeyboard keyboard;
    HotkeyBloc hotkey(bloc, settings, navigation, keyboard);
    hotkey.start();
    QTest::qWait(100);

    std::atomic<Clock::rep> recorderRunning{0};
    auto running = bloc.isRecording().listen([&](bool recording) {
        if (recording) {
            recorderRunning = Clock::now().time_since_epoch().count();
        }
    });

    std::vector<double> starts;
    std::vector<double> uploads;
    constexpr int kRuns = 21;  // the first one warms up and is not counted
    for (int run = 0; run < kRuns; ++run) {
        recorderRunning = 0;
        const Clock::rep down = Clock::now().time_since_epoch().count();
        keyboard.send(163, parlo_native_tools::KeyCodeEventType::down);
        if (!QTest::qWaitFor([&] { return recorderRunning != 0; }, 5000)) {
            std::fprintf(stderr, "run %d: the recorder never started\n", run);
            return 1;
        }
        const Clock::rep started = recorderRunning;
        QTest::qWait(300);
        const int before = requests;
        const Clock::rep up = Clock::now().time_since_epoch().count();
        keyboard.send(163, parlo_native_tools::KeyCodeEventType::up);
        if (!QTest::qWaitFor([&] { return requests > before; }, 10000)) {
            std::fprintf(stderr, "run %d: no transcription request arrived\n", run);
            return 1;
        }
        const Clock::rep arrived = requestArrived;
        if (!QTest::qWaitFor([&] { return pasted > run; }, 10000) || !toasts.toasts().isEmpty()) {
            std::fprintf(stderr, "run %d: the dictation did not finish cleanly\n", run);
            return 1;
        }
        if (run > 0) {
            starts.push_back(ms(down, started));
            uploads.push_back(ms(up, arrived));
        }
        QTest::qWait(100);
    }
    print("start", starts);
    print("upload", uploads);
    return 0;
}
