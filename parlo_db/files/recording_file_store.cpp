#include "parlo_db/files/recording_file_store.h"

#include <QDebug>
#include <QDir>

namespace parlo {

QString RecordingFileReference::toString() const {
    return QStringLiteral("RecordingFileReference(recordingId: ") + recordingId.toString() +
           QStringLiteral(", fileType: ") + toName(fileType) + QLatin1Char(')');
}

size_t qHash(const RecordingFileReference& reference, size_t seed) {
    return qHashMulti(seed, reference.recordingId, static_cast<int>(reference.fileType));
}

namespace RecordingExtension {
RecordingFileReference fileReference(const Recording& recording) {
    return RecordingFileReference{recording.id, recording.fileType};
}
}  // namespace RecordingExtension

RecordingFileStore::RecordingFileStore(std::shared_ptr<tamber::FileStore> fileStore)
    : fileStore_(std::move(fileStore)) {}

QString RecordingFileStore::relativePath(const RecordingFileReference& reference) {
    return QLatin1String(kFolder) + QDir::separator() + reference.recordingId.id() +
           QLatin1Char('.') + fileExtension(reference.fileType);
}

// Each coroutine keeps its own reference to the file store, so it may outlive this object.

QCoro::Task<QString> RecordingFileStore::getRecordingPath(RecordingFileReference reference) {
    co_return fileStore_->buildPath(relativePath(reference));
}

QCoro::Task<QByteArray> RecordingFileStore::readFileBinary(RecordingFileReference reference) {
    auto store = fileStore_;
    co_return co_await store->readFileBinary(relativePath(reference));
}

QCoro::Task<> RecordingFileStore::deleteRecording(RecordingFileReference reference) {
    auto store = fileStore_;
    co_await store->deleteFile(relativePath(reference));
}

QCoro::Task<> RecordingFileStore::createDirectory() {
    auto store = fileStore_;
    co_await store->createFolderRecursively(QLatin1String(kFolder));
}

QCoro::Task<> RecordingFileStore::deleteAllFiles() {
    auto store = fileStore_;
    try {
        co_await store->deleteFolder(QLatin1String(kFolder));
    } catch (const std::exception& error) {
        // Expected on a first start, when there is no folder yet.
        qDebug() << "Deleting the recording files failed:" << error.what();
    } catch (...) {
        qDebug() << "Deleting the recording files failed";
    }
}

}  // namespace parlo
