#pragma once

#include "parlo_app/blocs/dictation/dictation_recording_controller.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_utils/bloc/bloc_provider.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <array>

namespace parlo {

// The dictation state holder of the signed-in app: starts and stops dictations, chooses the
// input device and keeps the recording lists scrolled to the newest entry.
class DictationBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    // The first list is the home screen's, the second the history screen's.
    enum class RecordingList { home = 0, history = 1 };
    static constexpr std::chrono::milliseconds kScrollDuration{300};

    // The application's wiring: the real recorder and the backend's upload gateway.
    DictationBloc(AppDatabase& database, AppSession session, AppSettingsBloc& settings,
                  ParloBackendBloc& backend, RecordingFileStore& fileStore, AutoPaste autoPaste,
                  QObject* parent = nullptr);
    DictationBloc(AppDatabase& database, AppSession session, AppSettingsBloc& settings,
                  RecordingFileStore& fileStore,
                  DictationRecordingController::Dependencies dependencies,
                  QObject* parent = nullptr);

    static DictationBloc& of(const QWidget* context) {
        return tamber::BlocProvider<DictationBloc>::of(context);
    }

    DictationRecordingController& controller() { return *controller_; }
    const tamber::DataSubject<bool>& isRecording() const {
        return controller_->controller().isRecording();
    }
    const tamber::DataSubject<QList<InputDevice>>& inputDevices() const { return inputDevices_; }
    const tamber::DataSubject<std::optional<QString>>& selectedInputDeviceId() const {
        return selectedInputDeviceId_;
    }
    std::optional<InputDevice> selectedInputDevice() const;

    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording(bool isKeyUpEvent = false);
    QCoro::Task<> reloadInputDevices();

    // Lists that show the recordings newest at the bottom; after every stop they scroll there.
    // A removed list is forgotten by itself.
    void attachRecordingList(RecordingList list, QAbstractScrollArea* view);

private:
    void scrollToNewest();

    AppSettingsBloc& settings_;
    std::unique_ptr<DictationRecordingController> controller_;
    tamber::DataSubject<QList<InputDevice>> inputDevices_{{}};
    tamber::DataSubject<std::optional<QString>> selectedInputDeviceId_{std::nullopt};
    std::array<QPointer<QAbstractScrollArea>, 2> recordingLists_;
    tamber::Subscription settingsSubscription_;
};

// Sends an upload through a fresh manual gateway of the backend.
TranscriptCreator backendTranscriptCreator(ParloBackendBloc& backend);

}  // namespace parlo
