#pragma once

// A client that asks for the CLIPBOARD text and destroys its window before the answer, as a
// closing application does. Plain Xlib, kept apart from Qt's headers.

namespace quillpost::testing {

// False when no X display could be opened.
bool RequestClipboardAndVanish();

}  // namespace quillpost::testing
