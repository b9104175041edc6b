#pragma once

#include "parlo_db/settings/logical_key.h"

#include <optional>

class QKeyEvent;

namespace parlo {

// The logical key of a Qt key event. Left and right modifiers are told apart by the native
// key (X11 keysym, Windows scan code); a modifier whose side cannot be told counts as the
// unsided key. None for keys without a logical key.
std::optional<LogicalKey> logicalKeyFromKeyEvent(const QKeyEvent& event);

}  // namespace parlo
