#pragma once

#include <chrono>

class QWidget;

namespace parlo {

// Fades `widget` in over `duration` when it first appears.
void fadeIn(QWidget* widget, std::chrono::milliseconds duration = std::chrono::milliseconds(200));

}  // namespace parlo
