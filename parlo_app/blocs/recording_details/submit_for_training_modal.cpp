#include "parlo_app/blocs/recording_details/submit_for_training_modal.h"

#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>
#include <QPointer>

namespace parlo {
namespace {

const QString kRowMissing = QStringLiteral("Aufzeichnung nicht gefunden.");
const QString kFileMissing = QStringLiteral("Aufzeichnungsdatei nicht gefunden.");

// Thrown for a row that vanished before it could be marked; shown like a missing row.
struct RowMissing {};

// Marks the row as released under the backend's training id. Works on its own handle of the
// connection, so an upload that finished after the page was closed is still recorded.
QCoro::Task<> markSubmitted(RecordingsDao dao, RecordingId id, QString trainingId) {
    RecordingsTableCompanion companion;
    companion.id = std::move(id);
    companion.cloudRecordingId = CloudRecordingId(std::move(trainingId));
    companion.status = RecordingStatus::submitted;
    const int changed = co_await dao.updateRecording(std::move(companion));
    if (changed == 0) {
        throw RowMissing{};
    }
}

}  // namespace

SubmitForTrainingModal::SubmitForTrainingModal(RecordingsDao recordings,
                                               RecordingFileStore fileStore, RecordingId id,
                                               ParloBackendBloc& backend,
                                               std::function<QCoro::Task<>()> beforeSubmit,
                                               QObject* parent)
    : QObject(parent),
      recordings_(std::move(recordings)),
      fileStore_(std::move(fileStore)),
      id_(std::move(id)),
      backend_(backend),
      beforeSubmit_(std::move(beforeSubmit)) {}

QCoro::Task<> SubmitForTrainingModal::submitForTraining() {
    if (state_.value() == SubmitForTrainingModalState::loading) {
        co_return;  // one submission at a time, whatever is clicked meanwhile
    }
    state_.add(SubmitForTrainingModalState::loading);
    QPointer self(this);
    RecordingsDao dao = recordings_;
    RecordingFileStore files = fileStore_;
    const RecordingId id = id_;

    const auto fail = [&self](const QString& text) {
        qDebug().noquote() << "Submitting the recording for training failed:" << text;
        if (self) {
            self->errorText_.add(text);
            self->state_.add(SubmitForTrainingModalState::error);
        }
    };
    const auto missing = [&self](const QString& toast) {
        if (self) {
            self->state_.add(SubmitForTrainingModalState::error);
            Q_EMIT self->toastRequested(toast);
        }
    };

    // After an upload whose row update failed, only the update is repeated: the backend
    // already holds this recording.
    std::optional<QString> trainingId = receivedTrainingId_;
    if (!trainingId) {
        std::optional<Recording> row;
        try {
            if (beforeSubmit_) {
                co_await beforeSubmit_();
                if (!self) {
                    co_return;
                }
            }
            row = co_await dao.getRecording(id);
        } catch (...) {
            fail(tamber::describeError(std::current_exception()));
            co_return;
        }
        if (!self) {
            co_return;  // the page went before anything was sent
        }
        if (!row) {
            missing(kRowMissing);
            co_return;
        }

        QByteArray bytes;
        try {
            bytes = co_await files.readFileBinary(RecordingExtension::fileReference(*row));
        } catch (...) {
            qDebug().noquote() << "Reading the recording file for training failed:"
                               << tamber::describeError(std::current_exception());
            missing(kFileMissing);
            co_return;
        }
        if (!self) {
            co_return;
        }

        MainSubmitForTrainingBody body;
        body.model = row->model;
        body.generatedText = row->generatedText;
        body.userEditedText = row->editedText;
        body.transcriptRequestedAt = tamber::rest::Instant::fromMicrosSinceEpoch(
            row->createdAt.toMSecsSinceEpoch() * 1000, row->createdAt.timeSpec() == Qt::UTC);
        body.bytes = std::move(bytes);
        body.fileExtension = fileExtension(row->fileType);
        body.mediaType = mediaType(row->fileType);
        // From here on the upload may outlive the page; its outcome is still stored.
        try {
            BackendManualGateway gateway = backend_.manualGateway();
            const MainSubmitForTrainingResult result =
                co_await gateway.submitForTraining(std::move(body));
            trainingId = result.trainingId;
        } catch (...) {
            fail(tamber::describeError(std::current_exception()));
            co_return;
        }
        if (self) {
            self->receivedTrainingId_ = trainingId;
        }
    }

    try {
        co_await markSubmitted(std::move(dao), id, *trainingId);
    } catch (const RowMissing&) {
        missing(kRowMissing);
        co_return;
    } catch (...) {
        fail(tamber::describeError(std::current_exception()));
        co_return;
    }
    if (self) {
        self->state_.add(SubmitForTrainingModalState::success);
    }
}

}  // namespace parlo
