#pragma once

#include "parlo_app/blocs/recording_details/recording_details_controller.h"
#include "tamber_utils/bloc/bloc_base.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QCoroTask>

#include <memory>

namespace parlo {

class AppDatabase;
class ParloBackendBloc;
class RecordingFileStore;

// The recording shown on the details page: at most one controller, replaced when another
// recording is opened and closed when the page is left.
class RecordingDetailsBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    RecordingDetailsBloc(AppDatabase& database, ParloBackendBloc& backend,
                         RecordingFileStore& fileStore, QObject* parent = nullptr);
    // Closes the open controller, so a pending edit is written before the core goes.
    ~RecordingDetailsBloc() override;

    static RecordingDetailsBloc& of(const QWidget* context) {
        return tamber::BlocProvider<RecordingDetailsBloc>::of(context);
    }

    AppDatabase& database() const { return database_; }
    RecordingFileStore& fileStore() const { return fileStore_; }

    // None until a recording has been loaded; the bloc owns what it publishes.
    const tamber::DataSubject<RecordingDetailsController*>& controller() const {
        return controller_;
    }

    // Clears, then publishes a controller for `id`. Only the latest call publishes: a load
    // overtaken by a later load or by clearData() closes its controller unseen. A missing
    // row is logged and nothing is published.
    QCoro::Task<> loadRecording(RecordingId id);
    // Closes the current controller (writing a pending edit) and publishes none.
    void clearData();

private:
    AppDatabase& database_;
    ParloBackendBloc& backend_;
    RecordingFileStore& fileStore_;
    std::unique_ptr<RecordingDetailsController> owned_;
    tamber::DataSubject<RecordingDetailsController*> controller_{nullptr};
    quint64 loadGeneration_ = 0;
};

}  // namespace parlo
