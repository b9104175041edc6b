#include "tamber_utils/storage/file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tamber {
namespace {

[[noreturn]] void fail(const QString& action, const QString& path, const QString& cause) {
    throw FileStoreError(QStringLiteral("Cannot %1 %2: %3").arg(action, path, cause).toStdString());
}

}  // namespace

IOFileStore::IOFileStore(const CommonFileStoreOptions& options) : basePath_(options.basePath) {}

QString IOFileStore::buildPath(const QString& relativePath) const {
    return basePath_ + QLatin1Char('/') + relativePath;
}

QCoro::Task<QByteArray> IOFileStore::readFileBinary(QString path) {
    const QString fullPath = buildPath(path);
    QFile file(fullPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("read file"), fullPath, file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(QStringLiteral("read file"), fullPath, file.errorString());
    }
    co_return bytes;
}

QCoro::Task<> IOFileStore::deleteFile(QString path) {
    const QString fullPath = buildPath(path);
    if (!QFileInfo(fullPath).isFile()) {
        fail(QStringLiteral("delete file"), fullPath, QStringLiteral("No such file"));
    }
    QFile file(fullPath);
    if (!file.remove()) {
        fail(QStringLiteral("delete file"), fullPath, file.errorString());
    }
    co_return;
}

QCoro::Task<> IOFileStore::createFolderRecursively(QString path) {
    const QString fullPath = buildPath(path);
    if (!QDir().mkpath(fullPath)) {
        fail(QStringLiteral("create folder"), fullPath,
             QStringLiteral("the folder cannot be made"));
    }
    co_return;
}

QCoro::Task<> IOFileStore::deleteFolder(QString path) {
    const QString fullPath = buildPath(path);
    if (!QFileInfo(fullPath).isDir()) {
        fail(QStringLiteral("delete folder"), fullPath, QStringLiteral("No such folder"));
    }
    if (!QDir(fullPath).removeRecursively()) {
        fail(QStringLiteral("delete folder"), fullPath,
             QStringLiteral("not everything in it could be removed"));
    }
    co_return;
}

std::unique_ptr<FileStore> getCommonFileStore(const CommonFileStoreOptions& options) {
    return std::make_unique<IOFileStore>(options);
}

QCoro::Task<QString> getIOSafeLibraryPath() {
    co_return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace tamber
