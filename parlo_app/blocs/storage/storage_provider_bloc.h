#pragma once

#include "parlo_db/database/database_connection.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/storage/file_store.h"

#include <QString>

#include <functional>
#include <memory>

namespace parlo {

// Opens the signed-in app's storage: databases by name and file stores below the
// application's library folder. Built once per process.
class StorageProviderBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    using DatabaseOpener = std::function<std::shared_ptr<DatabaseConnection>(const QString& name)>;

    // `libraryPath` is the folder file stores live under.
    StorageProviderBloc(DatabaseOpener openDatabase, QString libraryPath,
                        QObject* parent = nullptr);

    static StorageProviderBloc& of(const QWidget* context) {
        return tamber::BlocProvider<StorageProviderBloc>::of(context);
    }

    std::shared_ptr<DatabaseConnection> openDatabase(const QString& name) const;
    // A file store rooted at the library folder joined with `basePath`.
    std::unique_ptr<tamber::FileStore> openFileStore(const QString& basePath) const;
    const QString& libraryPath() const { return libraryPath_; }

private:
    DatabaseOpener openDatabase_;
    QString libraryPath_;
};

}  // namespace parlo
