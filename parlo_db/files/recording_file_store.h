#pragma once

#include "parlo_db/database/records.h"
#include "parlo_db/ids/ids.h"
#include "parlo_db/ids/recording_enums.h"
#include "tamber_utils/storage/file_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace parlo {

// Names the audio file of one recording.
struct RecordingFileReference {
    RecordingId recordingId;
    RecordingFileType fileType = RecordingFileType::flac;

    QString toString() const;
    friend bool operator==(const RecordingFileReference&, const RecordingFileReference&) = default;
};

size_t qHash(const RecordingFileReference& reference, size_t seed = 0);

namespace RecordingExtension {
// The file of a recording row.
RecordingFileReference fileReference(const Recording& recording);
}  // namespace RecordingExtension

// Where the audio files of the dictations live: one file per recording, named by its id and
// extension, in the folder "recordings" of the file store.
class RecordingFileStore {
public:
    static constexpr auto kFolder = "recordings";

    explicit RecordingFileStore(std::shared_ptr<tamber::FileStore> fileStore);

    // "recordings", the platform's separator, then id + "." + extension.
    static QString relativePath(const RecordingFileReference& reference);

    // The full path for the recorder to write to; nothing is created here.
    QCoro::Task<QString> getRecordingPath(RecordingFileReference reference);
    // Fails when the file does not exist.
    QCoro::Task<QByteArray> readFileBinary(RecordingFileReference reference);
    // Fails when the file does not exist.
    QCoro::Task<> deleteRecording(RecordingFileReference reference);
    // Creates the recordings folder and its missing parents; no error when it exists.
    QCoro::Task<> createDirectory();
    // Deletes the recordings folder with all its files. Never fails.
    QCoro::Task<> deleteAllFiles();

private:
    std::shared_ptr<tamber::FileStore> fileStore_;
};

}  // namespace parlo
