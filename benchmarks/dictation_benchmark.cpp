// Latency of a hotkey dictation with the real recorder and the devserver:
//   start: key-down event in the application -> recorder running (pre-warmed "virtual_mic");
//   upload: key-up after 300 ms of recording -> transcription request at the devserver
//           (in-process, loopback HTTP, so the figure includes reaching the server).
// Each figure is timed where its event happens, and the run waits on those events, never by
// polling. Beside them: the floors measured in the same run (one turn of the event loop; the
// fixed flush wait before the recorder is stopped).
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
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace parlo;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<Clock::rep> requestArrived{0};
std::atomic<int> requests{0};

// Runs the event loop until reached() is called (from any thread) or the time is up.
class EventWait {
public:
    bool wait(std::chrono::milliseconds timeout) {
        if (!reached_) {
            QTimer::singleShot(timeout, &loop_, &QEventLoop::quit);
            loop_.exec();
        }
        return reached_;
    }
    void reached() {
        if (!reached_.exchange(true)) {
            QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }

private:
    QEventLoop loop_;
    std::atomic<bool> reached_{false};
};

EventWait* requestWait = nullptr;

// Notes when each transcription request reaches the devserver.
class TimingEngine final : public devserver::TranscriptionEngine {
public:
    QString modelName() const override { return QStringLiteral("benchmark-model"); }
    devserver::TranscriptionResult transcribe(const devserver::TranscriptionInput&) override {
        requestArrived = Clock::now().time_since_epoch().count();
        ++requests;
        if (requestWait) {
            requestWait->reached();
        }
        return {QStringLiteral("Hallo Welt"), std::nullopt};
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
    std::function<void()> onPasted;
    DictationBloc bloc(database, session, settings, *backend, files,
                       [&pasted, &onPasted](const QString&) {
                           ++pasted;
                           if (onPasted) {
                               onPasted();
                           }
                       });
    if (!tamber::testing::waitUntil(
            bloc.inputDevices(),
            [&](const QList<InputDevice>& devices) { return devices.contains(virtualMic); },
            std::chrono::seconds(10))) {
        std::fprintf(stderr, "the virtual microphone (virtual_mic) is missing\n");
        return 1;
    }
    tamber::testing::waitFor(settings.updateAppSettings(settings.settings().value()->copyWith(
        {.inputDeviceId = tamber::SelectedValue<std::optional<QString>>(virtualMic.id)})));
    (void)tamber::testing::waitUntil(bloc.selectedInputDeviceId(),
                                     [&](const std::optional<QString>& id) {
                                         return id == virtualMic.id;
                                     });
    QTest::qWait(500);  // set-up, not measured: lets the pre-warm of the device settle

    NavigationBloc navigation(settings, [](QSize) {});
    DirectKeyboard keyboard;
    HotkeyBloc hotkey(bloc, settings, navigation, keyboard);
    hotkey.start();
    QTest::qWait(100);  // set-up, not measured: the hotkey registers

    std::atomic<Clock::rep> recorderRunning{0};
    EventWait* runningWait = nullptr;
    auto running = bloc.isRecording().listen([&](bool recording) {
        if (recording) {
            recorderRunning = Clock::now().time_since_epoch().count();
            if (runningWait) {
                runningWait->reached();
            }
        }
    });

    std::vector<double> starts;
    std::vector<double> uploads;
    std::vector<double> turns;
    constexpr int kRuns = 21;  // the first one warms up and is not counted
    for (int run = 0; run < kRuns; ++run) {
        recorderRunning = 0;
        EventWait started;
        runningWait = &started;
        const Clock::rep down = Clock::now().time_since_epoch().count();
        keyboard.send(163, parlo_native_tools::KeyCodeEventType::down);
        if (!started.wait(std::chrono::seconds(5))) {
            std::fprintf(stderr, "run %d: the recorder never started\n", run);
            return 1;
        }
        runningWait = nullptr;
        const Clock::rep startedAt = recorderRunning;
        QTest::qWait(300);  // the length of the dictation, as a person holds the key

        EventWait uploaded;
        requestWait = &uploaded;
        const Clock::rep up = Clock::now().time_since_epoch().count();
        keyboard.send(163, parlo_native_tools::KeyCodeEventType::up);
        if (!uploaded.wait(std::chrono::seconds(10))) {
            std::fprintf(stderr, "run %d: no transcription request arrived\n", run);
            return 1;
        }
        requestWait = nullptr;
        const Clock::rep arrived = requestArrived;

        EventWait finished;
        const int pastedBefore = pasted;
        onPasted = [&finished] { finished.reached(); };
        if ((pasted == pastedBefore && !finished.wait(std::chrono::seconds(10))) ||
            !toasts.toasts().isEmpty()) {
            std::fprintf(stderr, "run %d: the dictation did not finish cleanly\n", run);
            return 1;
        }
        onPasted = {};

        // The floor of the start figure: one queued call through the event loop.
        EventWait turn;
        const Clock::rep posted = Clock::now().time_since_epoch().count();
        Clock::rep handled = 0;
        QMetaObject::invokeMethod(
            &app,
            [&] {
                handled = Clock::now().time_since_epoch().count();
                turn.reached();
            },
            Qt::QueuedConnection);
        turn.wait(std::chrono::seconds(1));
        if (run > 0) {
            starts.push_back(ms(down, startedAt));
            uploads.push_back(ms(up, arrived));
            turns.push_back(ms(posted, handled));
        }
    }
    print("start", starts);
    print("upload", uploads);
    print("turn", turns);
    std::printf("flush    fixed wait before the recorder stops: %lld ms (floor of upload)\n",
                static_cast<long long>(DictationRecordingController::kFlushWait.count()));
    return 0;
}
