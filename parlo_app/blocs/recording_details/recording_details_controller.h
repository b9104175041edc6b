#pragma once

#include "parlo_app/blocs/recording_details/submit_for_training_modal.h"
#include "parlo_db/database/records.h"
#include "parlo_native_tools/audio/parlo_audio_player.h"
#include "tamber_utils/reactive/data_subject.h"
#include "tamber_utils/reactive/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class QWidget;

namespace parlo {

class AppDatabase;
class ParloBackendBloc;

// One opened recording: its row kept current from the database, the transcript being edited
// (saved 250 ms after the last change), the player of its audio file and its training release.
class RecordingDetailsController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{250};

    // Reads the row; throws std::runtime_error("Recording not found") when it is missing.
    // The player is loaded afterwards, without being awaited.
    static QCoro::Task<std::unique_ptr<RecordingDetailsController>> create(
        AppDatabase& database, ParloBackendBloc& backend, RecordingFileStore& fileStore,
        RecordingId id);
    // Closes (writing a pending edit) if close() has not run yet.
    ~RecordingDetailsController() override;

    RecordingId recordingId() const { return id_; }
    const tamber::DataSubject<Recording>& recording() const { return recording_; }
    // None until the audio file is loaded; owned by the controller.
    const tamber::DataSubject<ParloAudioPlayer*>& player() const { return player_; }
    // The transcript as the user last edited it (initially edited, else generated text).
    const QString& text() const { return text_; }
    SubmitForTrainingModal& submission() { return *submission_; }

    // Remembers the text and (re)starts the 250 ms save timer.
    void onTextChanged(const QString& text);
    // Writes a pending edit now; completes when it is stored (at once when none is pending).
    QCoro::Task<> savePendingEdit();
    // Offers the audio file in the system's save dialog (a child of `context`), named after
    // the date and the id, and writes the bytes unchanged to the chosen path. A failure is
    // logged and shown as an error toast.
    void saveFile(QWidget* context);
    // The file name saveFile() suggests, e.g. "parlo-recording-2025-03-03-<id>.flac".
    QString suggestedFileName() const;

    // Stops playback and releases the player, ends the row subscription, and writes a
    // pending edit at once. Safe to call twice.
    void close();

private:
    // Copies of the table and file handles: they share the connection and the folder, so
    // nothing here dangles when the signed-in core goes while a load is still running.
    RecordingDetailsController(RecordingsDao recordings, ParloBackendBloc& backend,
                               RecordingFileStore fileStore, Recording recording);
    QCoro::Task<> initialise();
    QCoro::Task<> offerFile(QPointer<QWidget> context);

    RecordingsDao recordings_;
    RecordingFileStore fileStore_;
    RecordingId id_;
    tamber::DataSubject<Recording> recording_;
    tamber::DataSubject<ParloAudioPlayer*> player_{nullptr};
    std::unique_ptr<ParloAudioPlayer> ownedPlayer_;
    QString text_;
    QTimer saveTimer_;
    bool editPending_ = false;
    bool closed_ = false;
    tamber::Subscription rowSubscription_;
    std::unique_ptr<SubmitForTrainingModal> submission_;
};

}  // namespace parlo
