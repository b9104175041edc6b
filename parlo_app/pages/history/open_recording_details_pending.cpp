// TEMPORARY, until the recording details state holder is built and provided: goes to the
// details page without loading the recording. CMake compiles open_recording_details.cpp
// instead as soon as the target parlo_app_recording_details exists.
#include "parlo_app/pages/history/open_recording_details.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"

namespace parlo {

void openRecordingDetails(QWidget* context, const RecordingId&) {
    NavigationBloc::of(context).changeState(NavigationState::recordingDetails);
}

}  // namespace parlo
