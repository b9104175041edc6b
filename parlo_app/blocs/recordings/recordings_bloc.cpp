#include "parlo_app/blocs/recordings/recordings_bloc.h"

namespace parlo {

RecordingsBloc::RecordingsBloc(AppDatabase& database, RecordingFileStore& fileStore,
                               AppSession session, QObject* parent)
    : tamber::BlocBase(parent),
      database_(database),
      fileStore_(fileStore),
      session_(std::move(session)),
      actions_(database, fileStore) {}

tamber::Stream<QList<Recording>> RecordingsBloc::recordings(
    std::optional<AppSessionId> sessionId) const {
    return database_.recordingsDao().streamRecordings(std::move(sessionId));
}

}  // namespace parlo
