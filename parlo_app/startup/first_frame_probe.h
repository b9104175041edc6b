#pragma once

class QWidget;

namespace parlo {

// For the start-up benchmark: when PARLO_REPORT_FIRST_FRAME is set, the first paint of
// `widget` writes the line "first-frame" to standard output. Does nothing otherwise.
void reportFirstFrame(QWidget* widget);

}  // namespace parlo
