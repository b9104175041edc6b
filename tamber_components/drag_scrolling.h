#pragma once

class QWidget;

namespace tamber {

// Lets the user scroll every plain scroll area below `root` by dragging its empty space with
// the mouse, as touch and trackpads do. A press that a child takes (a button, a text field, a
// selectable label) keeps its meaning, so text selection still works. Lives as long as `root`.
void enableDragScrolling(QWidget* root);

}  // namespace tamber
