#pragma once

#include "parlo_app/blocs/account/user_bloc.h"
#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hid/hid_bloc.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/blocs/recording_details/recording_details_bloc.h"
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "tamber_utils/bloc/multi_bloc_provider.h"

#include <QCoroTask>

#include <memory>

namespace parlo {

class AppCore;

// The signed-in app's state holders and what they work on: this run's database connection,
// app session and recordings folder. A new one is built each time the signed-in state is
// entered, starting from an empty history. Dropping it ends the dictation in progress (the
// recording is discarded and the microphone released), switches the dictation microphone's
// light off, writes a transcript edit still waiting for its save and ends every listener and
// database stream it started.
class AuthenticatedCore {
public:
    static inline const QString kDatabaseName = QStringLiteral("app_db_v1");
    static inline const QString kFileStoreBasePath = QStringLiteral("recording_file_store");

    ~AuthenticatedCore();
    AuthenticatedCore(const AuthenticatedCore&) = delete;
    AuthenticatedCore& operator=(const AuthenticatedCore&) = delete;

    NavigationBloc& navigation() const { return *navigation_; }
    DictationBloc& dictation() const { return *dictation_; }
    HotkeyBloc& hotkey() const { return *hotkey_; }
    HidBloc& hid() const { return *hid_; }
    UserBloc& user() const { return *user_; }
    RecordingDetailsBloc& recordingDetails() const { return *recordingDetails_; }
    RecordingsBloc& recordings() const { return *recordings_; }

    // For the pages: this run's database, recordings and app session.
    AppDatabase& database() const { return *database_; }
    RecordingFileStore& recordingFiles() const { return *recordingFiles_; }
    const AppSession& appSession() const { return appSession_; }

    // In the order the providers nest, the first outermost.
    QList<tamber::AnyBlocDefiner> blocDefiners() const;

private:
    friend QCoro::Task<std::unique_ptr<AuthenticatedCore>> buildAuthenticatedCore(AppCore& app);
    AuthenticatedCore() = default;

    std::unique_ptr<UserBloc> user_;
    std::unique_ptr<NavigationBloc> navigation_;
    std::unique_ptr<AppDatabase> database_;
    AppSession appSession_;
    std::shared_ptr<tamber::FileStore> fileStore_;
    std::unique_ptr<RecordingFileStore> recordingFiles_;
    std::unique_ptr<RecordingsBloc> recordings_;
    std::unique_ptr<DictationBloc> dictation_;
    std::unique_ptr<HotkeyBloc> hotkey_;
    std::unique_ptr<HidBloc> hid_;
    std::unique_ptr<RecordingDetailsBloc> recordingDetails_;
};

// Opens this run's storage, wiping the recordings and audio files of earlier runs, and creates
// the signed-in holders. Throws when the database or the recordings folder cannot be prepared.
QCoro::Task<std::unique_ptr<AuthenticatedCore>> buildAuthenticatedCore(AppCore& app);

}  // namespace parlo
