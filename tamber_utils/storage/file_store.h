#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace tamber {

// A file-system failure; the message names the path and the cause.
class FileStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binary files and folders below a base directory. Every path argument is relative to it.
class FileStore {
public:
    virtual ~FileStore() = default;

    // Base path, "/", then the relative path (which may contain separators of its own).
    virtual QString buildPath(const QString& relativePath) const = 0;

    virtual QCoro::Task<QByteArray> readFileBinary(QString path) = 0;
    virtual QCoro::Task<> deleteFile(QString path) = 0;
    // Creates the folder and any missing parents; no error when it exists.
    virtual QCoro::Task<> createFolderRecursively(QString path) = 0;
    // Deletes the folder with everything in it; fails when it does not exist.
    virtual QCoro::Task<> deleteFolder(QString path) = 0;
};

struct CommonFileStoreOptions {
    QString basePath;
};

// A FileStore on the local disk. The work is done in place on the calling thread: the files
// are small, one dictation each.
class IOFileStore final : public FileStore {
public:
    explicit IOFileStore(const CommonFileStoreOptions& options);

    QString buildPath(const QString& relativePath) const override;
    QCoro::Task<QByteArray> readFileBinary(QString path) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<> createFolderRecursively(QString path) override;
    QCoro::Task<> deleteFolder(QString path) override;

private:
    QString basePath_;
};

// The file store for the current platform.
std::unique_ptr<FileStore> getCommonFileStore(const CommonFileStoreOptions& options);

// The per-user folder for this application's private data. Not created here.
QCoro::Task<QString> getIOSafeLibraryPath();

}  // namespace tamber
