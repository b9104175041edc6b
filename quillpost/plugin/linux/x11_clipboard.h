#pragma once

#include "quillpost/plugin/linux/reader_thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillpost {

class X11SelectionServer;

// Owns the X11 CLIPBOARD selection on behalf of the plug-in and serves its text to other
// applications from a thread of its own, for as long as nobody else takes the selection. A text
// too large for one X request goes out in chunks (INCR); a requestor whose window fails our
// requests is skipped without disturbing the others.
class X11ClipboardOwner {
public:
    static X11ClipboardOwner& Instance();
    ~X11ClipboardOwner();

    // Takes the selection with this UTF-8 text; false when the display or ownership fails.
    bool SetText(const std::string& utf8);

    // The text we serve, when `selectionOwner` (as the server reports it) is our window.
    std::optional<std::string> OwnText(unsigned long selectionOwner);

    // Waits until another application has fetched the text set last (true), or the selection
    // was lost or `timeout` passed (false). A paste target reads the clipboard some time after
    // the key press; putting the old text back before that would paste stale text.
    bool WaitUntilTextFetched(std::chrono::milliseconds timeout);

private:
    friend class X11SelectionServer;

    X11ClipboardOwner() = default;
    bool EnsureStarted();
    void Run(const ReaderThread& reader);

    // For the serving thread.
    std::shared_ptr<const std::string> Served();
    void MarkFetched(const std::shared_ptr<const std::string>& text);
    void MarkLost();

    std::mutex mutex_;
    std::condition_variable done_;
    bool started_ = false;
    bool failed_ = false;

    // Guarded by mutex_.
    std::optional<std::string> request_;
    bool requestDone_ = false;
    bool requestOk_ = false;
    // Shared with transfers still in progress, which finish with the text they started with.
    std::shared_ptr<const std::string> served_;
    // The window the selection is served from; 0 until the serving thread has made it.
    unsigned long window_ = 0;
    bool fetched_ = false;

    // Last, so the thread ends before what it uses goes away.
    ReaderThread reader_;
};

// The clipboard's current text (UTF8_STRING), or nullopt when it holds no text or does not
// answer within `timeout_ms`.
std::optional<std::string> ReadX11ClipboardText(int timeout_ms = 1000);

}  // namespace quillpost
