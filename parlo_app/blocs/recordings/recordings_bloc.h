#pragma once

#include "parlo_app/actions/recording_actions.h"
#include "parlo_db/database/app_database.h"
#include "parlo_db/files/recording_file_store.h"
#include "tamber_utils/bloc/bloc_provider.h"

#include <optional>

namespace parlo {

// This run's stored dictations for the pages that list them and act on them: the database,
// the audio files, the current app session and the actions on a recording.
class RecordingsBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    RecordingsBloc(AppDatabase& database, RecordingFileStore& fileStore, AppSession session,
                   QObject* parent = nullptr);

    static RecordingsBloc& of(const QWidget* context) {
        return tamber::BlocProvider<RecordingsBloc>::of(context);
    }

    AppDatabase& database() const { return database_; }
    RecordingFileStore& fileStore() const { return fileStore_; }
    const AppSession& appSession() const { return session_; }
    // Lives as long as the bloc, so a deletion waiting for its confirmation can finish.
    RecordingActions& actions() { return actions_; }

    // The rows of one app session, or of all when none is given; oldest first.
    tamber::Stream<QList<Recording>> recordings(std::optional<AppSessionId> sessionId) const;

private:
    AppDatabase& database_;
    RecordingFileStore& fileStore_;
    AppSession session_;
    RecordingActions actions_;
};

}  // namespace parlo
