#pragma once

#include "parlo_db/ids/ids.h"

class QWidget;

namespace parlo {

// Loads a recording into the details page's state (not awaited) and goes to that page.
void openRecordingDetails(QWidget* context, const RecordingId& id);

}  // namespace parlo
