#pragma once

#include "parlo_app/blocs/dictation/dictation_types.h"
#include "parlo_db/settings/app_settings_bloc.h"

namespace parlo {

// The auto-paste step of a finished dictation: the transcript goes where the current paste
// mode says (text-insertion plug-in, clipboard or nowhere). A failure to start the insertion
// shows the toast "Error pasting text".
AutoPaste textInsertionAutoPaste(AppSettingsBloc& settings);

}  // namespace parlo
