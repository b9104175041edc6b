#include "parlo_app/blocs/storage/storage_provider_bloc.h"

#include <QDir>

namespace parlo {

StorageProviderBloc::StorageProviderBloc(DatabaseOpener openDatabase, QString libraryPath,
                                         QObject* parent)
    : BlocBase(parent), openDatabase_(std::move(openDatabase)),
      libraryPath_(std::move(libraryPath)) {}

std::shared_ptr<DatabaseConnection> StorageProviderBloc::openDatabase(const QString& name) const {
    return openDatabase_(name);
}

std::unique_ptr<tamber::FileStore> StorageProviderBloc::openFileStore(
    const QString& basePath) const {
    return std::make_unique<tamber::IOFileStore>(
        tamber::CommonFileStoreOptions{.basePath = QDir(libraryPath_).filePath(basePath)});
}

}  // namespace parlo
