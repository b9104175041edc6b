/*
 * Loads the given recording into the details page's state without waiting for it, then switches
 * navigation to the details page, so that page can show before the loading finishes.
 */
#include "parlo_app/pages/history/open_recording_details.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/blocs/recording_details/recording_details_bloc.h"
#include "tamber_utils/async/unawaited.h"

namespace parlo {

void openRecordingDetails(QWidget* context, const RecordingId& id) {
    NavigationBloc& navigation = NavigationBloc::of(context);
    tamber::unawaited(RecordingDetailsBloc::of(context).loadRecording(id),
                      QStringLiteral("loading the recording for its details page"));
    navigation.changeState(NavigationState::recordingDetails);
}

}  // namespace parlo
