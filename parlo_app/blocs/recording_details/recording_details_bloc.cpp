#include "parlo_app/blocs/recording_details/recording_details_bloc.h"

#include "tamber_utils/async/uncaught_error.h"

#include <QDebug>
#include <QPointer>

namespace parlo {

RecordingDetailsBloc::RecordingDetailsBloc(AppDatabase& database, ParloBackendBloc& backend,
                                           RecordingFileStore& fileStore, QObject* parent)
    : tamber::BlocBase(parent), database_(database), backend_(backend), fileStore_(fileStore) {}

RecordingDetailsBloc::~RecordingDetailsBloc() {
    ++loadGeneration_;
    if (owned_) {
        owned_->close();
        owned_.reset();
    }
}

QCoro::Task<> RecordingDetailsBloc::loadRecording(RecordingId id) {
    clearData();
    const quint64 generation = loadGeneration_;
    QPointer self(this);
    std::unique_ptr<RecordingDetailsController> loaded;
    try {
        loaded = co_await RecordingDetailsController::create(database_, backend_, fileStore_, id);
    } catch (...) {
        // The page keeps its progress indicator; there is nothing else to show.
        qDebug().noquote() << "Opening recording" << id.id()
                           << "failed:" << tamber::describeError(std::current_exception());
        co_return;
    }
    if (!self || generation != self->loadGeneration_) {
        loaded->close();  // overtaken by another recording or by leaving the page
        co_return;
    }
    loaded->setParent(this);
    owned_ = std::move(loaded);
    controller_.add(owned_.get());
}

void RecordingDetailsBloc::clearData() {
    ++loadGeneration_;
    if (owned_) {
        owned_->close();
        // Deleted on a later turn: the page learns of the change only then and may still
        // hold the pointer until it does.
        owned_.release()->deleteLater();
    }
    controller_.add(nullptr);
}

}  // namespace parlo
