#pragma once

#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"

#include <QCoroTask>

class QWidget;

namespace parlo {

// What the history and details screens can do with a stored recording.
class RecordingActions {
public:
    RecordingActions(AppDatabase& database, RecordingFileStore& fileStore)
        : database_(database), fileStore_(fileStore) {}

    // The edited text, or the generated text when there is none.
    static QString textOf(const Recording& recording);
    // Puts the recording's text on the clipboard and says so in a short toast.
    static void copyToClipboard(const Recording& recording);
    static QString deleteConfirmationMessage(const Recording& recording);

    // Asks first; only when confirmed deletes the row, then the audio file, and gives true.
    QCoro::Task<bool> deleteRecording(QWidget* context, Recording recording);

private:
    AppDatabase& database_;
    RecordingFileStore& fileStore_;
};

}  // namespace parlo
