#pragma once

class QWidget;

namespace parlo {

// Which presses on a drag area may move the window.
enum class WindowDragScope {
    // Only presses that no child takes for itself: a button keeps its click, a text field or
    // selectable text keeps its selection.
    freeSpace,
    // Presses anywhere on the area, also on its buttons, which still get their clicks.
    everywhere,
};

// Lets the user move the window by dragging `area`: once a left-button press that `scope`
// admits has moved by the platform's drag distance, DesktopWindowUtils::enableWindowDrag()
// hands the move to the system, once per press. Children added to `area` later are covered
// too. Lasts as long as `area`; installing again on the same area only changes the scope.
void installWindowDrag(QWidget* area, WindowDragScope scope = WindowDragScope::freeSpace);

}  // namespace parlo
