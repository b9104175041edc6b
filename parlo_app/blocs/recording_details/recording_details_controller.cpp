/*
 * Drives one opened recording. create() reads the row, builds the controller on copied table and
 * file handles, and starts initialise() without awaiting it; initialise() follows the row and
 * loads an audio player for its file. Edits go through onTextChanged(), which arms a single-shot
 * timer whose timeout calls savePendingEdit(). The submission modal calls the same method before
 * it uploads, so both paths share editPending_. close() sets closed_, which every resumed
 * coroutine checks, writes any pending edit and releases the subscription and the player; the
 * destructor calls it too.
 */
#include "parlo_app/blocs/recording_details/recording_details_controller.h"

#include "parlo_app/blocs/recording_details/recording_file_export.h"
#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <stdexcept>

namespace parlo {
namespace {

// Toast text offerFile() shows when the audio file cannot be read.
const QString kFileMissing = QStringLiteral("Aufzeichnungsdatei nicht gefunden.");

// A save that nobody awaits: its failure is logged, the edit stays pending for the next one.
QCoro::Task<> saveLogged(QCoro::Task<> save) {
    try {
        // Catching here means a failed timed or closing save ends as a log line; savePendingEdit()
        // has already set editPending_ back if the controller still exists.
        co_await std::move(save);
    } catch (...) {
        qDebug().noquote() << "Saving the edited transcript failed:"
                           << tamber::describeError(std::current_exception());
    }
}

}  // namespace

// A missing row throws before any controller is built, so no caller ever holds a controller for an
// absent recording.
QCoro::Task<std::unique_ptr<RecordingDetailsController>> RecordingDetailsController::create(
    AppDatabase& database, ParloBackendBloc& backend, RecordingFileStore& fileStore,
    RecordingId id) {
    // Taken before the first suspension; the core that owns the originals may go meanwhile.
    RecordingsDao recordings = database.recordingsDao();
    RecordingFileStore files = fileStore;
    // The first suspension: from here on only the local copies and `backend` are used.
    std::optional<Recording> row = co_await recordings.getRecording(id);
    if (!row) {
        throw std::runtime_error("Recording not found");
    }
    // Built with new because the constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<RecordingDetailsController> controller(new RecordingDetailsController(
        std::move(recordings), backend, std::move(files), std::move(*row)));
    // Not awaited, so the caller gets the controller as soon as the row is read; player() stays
    // null until the audio is loaded.
    tamber::unawaited(controller->initialise(), QStringLiteral("loading the recording's audio"));
    co_return controller;
}

// text_ takes the stored edited text when there is one, else the generated text, e.g. no edit and
// generated "Hallo Welt" gives "Hallo Welt".
RecordingDetailsController::RecordingDetailsController(RecordingsDao recordings,
                                                       ParloBackendBloc& backend,
                                                       RecordingFileStore fileStore,
                                                       Recording recording)
    : recordings_(std::move(recordings)),
      fileStore_(std::move(fileStore)),
      id_(recording.id),
      recording_(recording),
      text_(recording.editedText.value_or(recording.generatedText)) {
    saveTimer_.setSingleShot(true);
    // start() restarts the single-shot timer on each change, so keystrokes 100 ms apart give one
    // save 250 ms after the last.
    saveTimer_.setInterval(kSaveDelay);
    connect(&saveTimer_, &QTimer::timeout, this,
            [this] { tamber::unawaited(saveLogged(savePendingEdit())); });
    // The modal's callback into savePendingEdit() makes a submission first write the text being
    // typed; submission_ owns the modal.
    submission_ = std::make_unique<SubmitForTrainingModal>(recordings_, fileStore_, id_, backend,
                                                           [this] { return savePendingEdit(); });
}

RecordingDetailsController::~RecordingDetailsController() {
    close();
}

QCoro::Task<> RecordingDetailsController::initialise() {
    // The controller may be deleted while this coroutine is suspended; self then reads null.
    QPointer self(this);
    rowSubscription_ = recordings_.streamRecording(id_).listen(
        [this](const std::optional<Recording>& row) {
            // A deleted row keeps showing its last state until the page is left.
            if (row) {
                // Each emitted row replaces the held one, so a row marked submitted elsewhere
                // shows on the page.
                recording_.add(*row);
            }
        },
        [](std::exception_ptr error) {
            qDebug().noquote() << "Following the recording failed:" << tamber::describeError(error);
        });

    try {
        std::optional<Recording> row = co_await recordings_.getRecording(id_);
        // self catches a deleted controller and closed_ a closed one that still exists; neither
        // may get a player.
        if (!self || closed_) {
            co_return;
        }
        if (!row) {
            // Caught below and only logged: the page stays usable without audio.
            throw std::runtime_error("Recording not found");
        }
        const QString path =
            co_await fileStore_.getRecordingPath(RecordingExtension::fileReference(*row));
        if (!self || closed_) {
            co_return;
        }
        // Owned before it is published, so the catch can drop a half-loaded player and close() can
        // dispose it.
        ownedPlayer_ = std::make_unique<ParloAudioPlayer>();
        ParloAudioPlayer* player = ownedPlayer_.get();
        // Playing to the end keeps the source, so the play button starts it again.
        player->setReleaseMode(ReleaseMode::stop);
        co_await player->setSourceDeviceFile(path, mediaType(row->fileType));
        if (!self || closed_) {
            co_return;
        }
        // Published only after the source is set, so listeners never see a player without its
        // file.
        player_.add(player);
    } catch (...) {
        if (!self || closed_) {
            co_return;  // a load cut short by closing is no failure
        }
        qDebug().noquote() << "Loading the audio of recording" << id_.id()
                           << "failed:" << tamber::describeError(std::current_exception());
        // Dropping the half-loaded player leaves player_ at null.
        ownedPlayer_.reset();
    }
}

void RecordingDetailsController::onTextChanged(const QString& text) {
    // After close() edits are ignored, so nothing restarts the timer.
    if (closed_) {
        return;
    }
    text_ = text;
    editPending_ = true;
    saveTimer_.start();
}

QCoro::Task<> RecordingDetailsController::savePendingEdit() {
    // Stopping first means a direct save, from the modal or close(), also cancels the timed one,
    // so one edit is not written twice.
    saveTimer_.stop();
    if (!editPending_) {
        co_return;
    }
    // Cleared before the write, so a change typed during it marks a new pending edit.
    editPending_ = false;
    RecordingsTableCompanion companion;
    companion.id = id_;
    // Only id and editedText are set, so no other column changes.
    companion.editedText = std::optional<QString>(text_);
    // Submitted to the connection's queue before the first suspension, so the write is
    // ahead of the connection's own closing when the core goes right after this.
    QPointer self(this);
    try {
        co_await recordings_.updateRecording(std::move(companion));
    } catch (...) {
        if (self) {
            self->editPending_ = true;  // kept for the next save or the closing
        }
        // Rethrown so the modal reports the failure and saveLogged logs it.
        throw;
    }
}

QString RecordingDetailsController::suggestedFileName() const {
    return suggestedRecordingFileName(recording_.value());
}

void RecordingDetailsController::saveFile(QWidget* context) {
    tamber::unawaited(offerFile(QPointer<QWidget>(context)),
                      QStringLiteral("offering the recording file"));
}

QCoro::Task<> RecordingDetailsController::offerFile(QPointer<QWidget> context) {
    QPointer self(this);
    // Row, name and store are copied before the read suspends.
    const Recording row = recording_.value();
    const QString name = suggestedFileName();
    RecordingFileStore files = fileStore_;
    QByteArray bytes;
    try {
        bytes = co_await files.readFileBinary(RecordingExtension::fileReference(row));
    } catch (...) {
        qDebug().noquote() << "Reading the recording file for saving failed:"
                           << tamber::describeError(std::current_exception());
        tamber::ToastBuilder::showSimpleToast(kFileMissing);
        co_return;
    }
    // A deleted page or controller means no dialog opens and the bytes are dropped.
    if (!self || !context) {
        co_return;  // the page was left meanwhile
    }
    // Owned by the page and deleted when closed; the app goes on while it is open.
    auto* dialog = new QFileDialog(context, QStringLiteral("Aufzeichnung speichern"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setMimeTypeFilters({mediaType(row.fileType)});
    dialog->setDefaultSuffix(fileExtension(row.fileType));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Without a writable downloads folder the dialog keeps its default directory.
    if (!downloads.isEmpty()) {
        dialog->setDirectory(downloads);
    }
    dialog->selectFile(name);
    // The lambda holds its own copy of the bytes, so the write does not depend on this coroutine
    // or the controller once a file is chosen.
    connect(dialog, &QFileDialog::fileSelected, dialog, [bytes](const QString& path) {
        try {
            writeExportedRecording(path, bytes);
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            qDebug().noquote() << "Saving the recording file failed:" << text;
            tamber::ToastBuilder::showSimpleToast(
                QStringLiteral("Die Aufzeichnung konnte nicht gespeichert werden."), text);
        }
    });
    // open() returns at once; the coroutine ends while the dialog stays open.
    dialog->open();
}

void RecordingDetailsController::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (editPending_) {
        // savePendingEdit() submits the write before its first suspension, so the edit reaches the
        // connection during close() itself.
        tamber::unawaited(saveLogged(savePendingEdit()));
    }
    saveTimer_.stop();
    // Cancelled so no further row updates reach recording_.
    rowSubscription_.cancel();
    if (ownedPlayer_) {
        // Disposal is not awaited; the player object lives on in ownedPlayer_ until the controller
        // is destroyed.
        tamber::unawaited(ownedPlayer_->dispose(), QStringLiteral("releasing the audio player"));
    }
    player_.close();
    recording_.close();
}

}  // namespace parlo
