#include "parlo_db/ids/ids.h"

#include <QUuid>

namespace parlo {

RecordingId RecordingId::generate() {
    // QUuid::createUuid() makes a random (version 4) UUID.
    return RecordingId(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

}  // namespace parlo
