/*
 * Wires the dictation state holder. The production constructor supplies the real recorder and a
 * transcript creator that goes through the backend, then hands everything to the constructor that
 * takes injected dependencies. Settings values update the selected device id and, after the first
 * value, pre-warm the microphone; the device list is loaded once, at construction. Start and stop
 * are forwarded to the recording controller, and after each stop every attached, visible recording
 * list animates to its bottom.
 */
#include "parlo_app/blocs/dictation/dictation_bloc.h"

#include "tamber_utils/async/unawaited.h"

#include <QDebug>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <utility>

namespace parlo {

namespace {

// A new manual gateway is taken for each upload and awaited inside this coroutine, so the local
// gateway lives in the coroutine frame until the upload completes.
QCoro::Task<MainCreateTranscriptResult> createThroughGateway(ParloBackendBloc& backend,
                                                             MainCreateTranscriptBody body) {
    BackendManualGateway gateway = backend.manualGateway();
    co_return co_await gateway.createTranscript(std::move(body));
}

}  // namespace

TranscriptCreator backendTranscriptCreator(ParloBackendBloc& backend) {
    // The backend is captured by reference, so it must outlive every creator returned here and
    // every upload those creators start.
    return [&backend](MainCreateTranscriptBody body) {
        return createThroughGateway(backend, std::move(body));
    };
}

DictationBloc::DictationBloc(AppDatabase& database, AppSession session, AppSettingsBloc& settings,
                             ParloBackendBloc& backend, RecordingFileStore& fileStore,
                             AutoPaste autoPaste, QObject* parent)
    : DictationBloc(database, std::move(session), settings, fileStore,
                    {std::make_unique<ParloDictationRecorder>(), backendTranscriptCreator(backend),
                     std::move(autoPaste), steadyClock()},
                    parent) {}

DictationBloc::DictationBloc(AppDatabase& database, AppSession session, AppSettingsBloc& settings,
                             RecordingFileStore& fileStore,
                             DictationRecordingController::Dependencies dependencies,
                             QObject* parent)
    : tamber::BlocBase(parent),
      settings_(settings),
      controller_(std::make_unique<DictationRecordingController>(
          std::move(session), database, fileStore, settings, std::move(dependencies))) {
    // The first settings value only picks the device: opening the microphone is for later
    // changes, not for signing in. Whether the device list is there yet must not decide it.
    settingsSubscription_ = settings_.settings().listen(
        [this, first = true](const std::optional<AppSettings>& value) mutable {
            if (!value) {
                return;
            }
            selectedInputDeviceId_.add(value->inputDeviceId());
            // std::exchange yields true only for the first non-empty value and clears the flag;
            // empty values return earlier and never use up that first pass.
            if (std::exchange(first, false)) {
                return;
            }
            // The device is looked up in the current list; if the list has not loaded yet the
            // result is none, and the pre-warm call then does nothing.
            controller_->preWarmAudioInput(selectedInputDevice());
        });
    // Not awaited: the constructor returns before the device list arrives, and the list stays
    // empty until then.
    tamber::unawaited(reloadInputDevices(), QStringLiteral("listing the input devices"));
}

// Resolves the stored id against the loaded list by exact match; the result is none when no id is
// stored or when the saved id is absent from the list.
std::optional<InputDevice> DictationBloc::selectedInputDevice() const {
    const std::optional<QString>& id = selectedInputDeviceId_.value();
    if (!id) {
        return std::nullopt;
    }
    for (const InputDevice& device : inputDevices_.value()) {
        if (device.id == *id) {
            return device;
        }
    }
    return std::nullopt;
}

QCoro::Task<> DictationBloc::startRecording() {
    // Only the recording flag is checked here; a start that is still pending is refused by the
    // controller's own start guard.
    if (isRecording().value()) {
        qDebug() << "Recording already in progress, cannot start a new one";
        co_return;
    }
    co_await controller_->startRecording(RecordingId::generate(), selectedInputDevice());
}

QCoro::Task<> DictationBloc::stopRecording(bool isKeyUpEvent) {
    // Scrolling touches members, so it runs only if this object still exists after the awaited
    // stop.
    QPointer self(this);
    co_await controller_->stopRecording(isKeyUpEvent);
    if (self) {
        scrollToNewest();
    }
}

QCoro::Task<> DictationBloc::reloadInputDevices() {
    QPointer self(this);
    // The list is published only if this object survived the await.
    QList<InputDevice> devices = co_await controller_->controller().recorder().listInputDevices();
    if (self) {
        inputDevices_.add(std::move(devices));
    }
}

void DictationBloc::attachRecordingList(RecordingList list, QAbstractScrollArea* view) {
    // The enum value indexes the two-slot array; attaching again for the same list replaces the
    // earlier view.
    recordingLists_[static_cast<size_t>(list)] = view;
}

void DictationBloc::scrollToNewest() {
    for (const QPointer<QAbstractScrollArea>& view : recordingLists_) {
        // A QPointer turns null once its view is destroyed, which is how removed lists are
        // skipped; hidden lists are not scrolled.
        if (!view || !view->isVisible()) {
            continue;
        }
        QScrollBar* bar = view->verticalScrollBar();
        // The animation is parented to the scroll bar and deletes itself when stopped, so it goes
        // away at its end or together with the bar.
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(static_cast<int>(kScrollDuration.count()));
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // The end value is the maximum at start time; rows added during the 300 ms animation are
        // not followed.
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

}  // namespace parlo
