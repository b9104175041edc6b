#pragma once

#include "parlo_db/database/recordings_dao.h"
#include "parlo_db/files/recording_file_store.h"
#include "parlo_db/ids/ids.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace parlo {

class ParloBackendBloc;

enum class SubmitForTrainingModalState { initial, loading, success, error };

// Releases one recording for training: uploads audio and texts, then marks the row submitted
// with the training id it got back.
class SubmitForTrainingModal : public QObject {
    Q_OBJECT
public:
    // `beforeSubmit` runs first (the details controller writes a pending edit there), so the
    // submission carries the text the user sees. The table and file handles are copies that
    // share the connection and the folder, so an upload that outlives the page still marks
    // its row.
    SubmitForTrainingModal(RecordingsDao recordings, RecordingFileStore fileStore, RecordingId id,
                           ParloBackendBloc& backend,
                           std::function<QCoro::Task<>()> beforeSubmit = {},
                           QObject* parent = nullptr);

    const tamber::DataSubject<SubmitForTrainingModalState>& state() const { return state_; }
    const tamber::DataSubject<std::optional<QString>>& errorText() const { return errorText_; }

    // Missing row or file: error state and toastRequested. Backend or database failure:
    // error state with the error's text. After an upload whose row update failed, a retry
    // only repeats the row update with the training id already received.
    QCoro::Task<> submitForTraining();

Q_SIGNALS:
    // A message the page shows as a toast that stays until closed.
    void toastRequested(const QString& text);

private:
    RecordingsDao recordings_;
    RecordingFileStore fileStore_;
    RecordingId id_;
    ParloBackendBloc& backend_;
    std::function<QCoro::Task<>()> beforeSubmit_;
    std::optional<QString> receivedTrainingId_;
    tamber::DataSubject<SubmitForTrainingModalState> state_{SubmitForTrainingModalState::initial};
    tamber::DataSubject<std::optional<QString>> errorText_{std::nullopt};
};

}  // namespace parlo
