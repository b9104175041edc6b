#pragma once

class QWidget;

namespace parlo {

// For the start-up benchmark: when PARLO_REPORT_FIRST_FRAME is set, the next paint of
// `widget` writes `line` to standard output. Does nothing otherwise.
void reportFirstFrame(QWidget* widget, const char* line);

}  // namespace parlo
