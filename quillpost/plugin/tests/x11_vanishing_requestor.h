#pragma once

// A client that asks for the CLIPBOARD text and destroys its window before the transfer ends,
// as a closing application does. Plain Xlib, kept apart from Qt's headers.

namespace quillpost::testing {

enum class VanishAt {
    // Right after asking, before the owner answers.
    beforeAnswer,
    // After the first chunk of a text sent in chunks (INCR).
    duringTransfer,
};

// False when the owner did not get as far as `when` needs (no answer, or no chunked answer).
bool RequestClipboardAndVanish(VanishAt when);

}  // namespace quillpost::testing
