#include "quillpost/plugin/linux/x11_clipboard.h"

#include "quillpost/plugin/linux/x11_connection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace quillpost {

namespace {

using Clock = std::chrono::steady_clock;

// How long a requestor may take to ask for the next chunk of a large text before we give up on
// it: one that went away mid-transfer must not keep us waiting.
constexpr auto kChunkTimeout = std::chrono::seconds(5);
// Large enough that a big text takes few round trips, well under any server's request limit.
constexpr size_t kChunkBytes = size_t{1} << 20;

// The longest property value one ChangeProperty request carries on this server.
size_t MaxPropertyBytes(Display* display) {
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) {
        units = XMaxRequestSize(display);
    }
    // Leave room for the request's header.
    return static_cast<size_t>(units) * 4 - 64;
}

// Waits for the next event that `wanted` accepts, dropping the others.
template <typename Wanted>
bool WaitForEvent(Display* display, XEvent& event, int timeout_ms, Wanted wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event)) {
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

struct PropertyValue {
    Atom type = None;
    int format = 0;
    std::string bytes;
};

// Reads a window property whole and deletes it, which is also how a requestor asks an INCR
// sender for its next chunk.
std::optional<PropertyValue> TakeProperty(Display* display, Window window, Atom property) {
    PropertyValue value;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x7fffffff, True, AnyPropertyType,
                           &value.type, &value.format, &count, &after, &data) != Success) {
        return std::nullopt;
    }
    if (data) {
        if (value.format == 8) {
            value.bytes.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return value;
}

}  // namespace

// The serving side of the selection, on the owner's thread: answers requests, sends large texts
// in chunks and keeps no requestor waiting on another.
class X11SelectionServer {
public:
    X11SelectionServer(X11ClipboardOwner& owner, X11Connection& connection)
        : owner_(owner),
          connection_(connection),
          display_(connection.get()),
          window_(XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0)),
          clipboard_(XInternAtom(display_, "CLIPBOARD", False)),
          utf8_(XInternAtom(display_, "UTF8_STRING", False)),
          targets_(XInternAtom(display_, "TARGETS", False)),
          text_(XInternAtom(display_, "TEXT", False)),
          plain_(XInternAtom(display_, "text/plain;charset=utf-8", False)),
          timestamp_(XInternAtom(display_, "TIMESTAMP", False)),
          incr_(XInternAtom(display_, "INCR", False)),
          max_property_bytes_(MaxPropertyBytes(display_)),
          chunk_bytes_(std::min(kChunkBytes, max_property_bytes_)) {
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.window_ = window_;
        }
        connection_.Sync();
    }

    ~X11SelectionServer() {
        while (!transfers_.empty()) {
            End(transfers_.size() - 1);
        }
        XDestroyWindow(display_, window_);
        connection_.Sync();
    }

    X11SelectionServer(const X11SelectionServer&) = delete;
    X11SelectionServer& operator=(const X11SelectionServer&) = delete;

    bool TakeSelection() {
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        return XGetSelectionOwner(display_, clipboard_) == window_;
    }

    void Handle(const XEvent& event) {
        if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
            owner_.MarkLost();
        } else if (event.type == SelectionRequest) {
            Answer(event.xselectionrequest);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            // The requestor took the last chunk (or the INCR announcement): the next one is due.
            for (size_t i = 0; i < transfers_.size(); ++i) {
                if (transfers_[i].requestor == event.xproperty.window &&
                    transfers_[i].property == event.xproperty.atom) {
                    SendChunk(i);
                    break;
                }
            }
        }
    }

    // Milliseconds until the next transfer times out, -1 when none is running.
    int Timeout() const {
        if (transfers_.empty()) {
            return -1;
        }
        auto next = transfers_.front().deadline;
        for (const auto& transfer : transfers_) {
            next = std::min(next, transfer.deadline);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::max<decltype(left)>(left, 0));
    }

    void DropExpired() {
        const auto now = Clock::now();
        for (size_t i = transfers_.size(); i-- > 0;) {
            if (transfers_[i].deadline <= now) {
                End(i);
            }
        }
    }

private:
    // A text going out in chunks, each written when the requestor deleted the previous one.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::string> text;
        size_t offset;
        Clock::time_point deadline;
    };

    void Answer(const XSelectionRequestEvent& req) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = req.display;
        reply.requestor = req.requestor;
        reply.selection = req.selection;
        reply.target = req.target;
        reply.time = req.time;
        reply.property = None;
        const Atom property = req.property == None ? req.target : req.property;
        const std::shared_ptr<const std::string> served = owner_.Served();
        bool delivered = false;
        bool chunked = false;
        if (served && req.selection == clipboard_) {
            if (req.target == targets_) {
                const Atom list[] = {targets_, timestamp_, utf8_, text_, plain_};
                XChangeProperty(display_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list), 5);
                reply.property = property;
            } else if (req.target == timestamp_) {
                const long value = CurrentTime;
                XChangeProperty(display_, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&value), 1);
                reply.property = property;
            } else if (req.target == utf8_ || req.target == text_ || req.target == plain_) {
                const Atom type = req.target == plain_ ? plain_ : utf8_;
                if (served->size() > max_property_bytes_) {
                    // Announce the size; the chunks follow as the requestor deletes the property.
                    // Its deletions reach us only once we listen on its window.
                    XSelectInput(display_, req.requestor, PropertyChangeMask);
                    const long size = static_cast<long>(served->size());
                    XChangeProperty(display_, req.requestor, property, incr_, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    chunked = true;
                } else {
                    XChangeProperty(display_, req.requestor, property, type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(served->data()),
                                    static_cast<int>(served->size()));
                    delivered = true;
                }
                reply.property = property;
            }
        }
        XSendEvent(display_, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        if (connection_.Sync()) {
            // The requestor's window is gone or refused the answer: nothing more goes to it.
            if (chunked) {
                Release(req.requestor);
            }
            return;
        }
        if (chunked) {
            // A requestor that asks again on the same property starts over.
            transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                            [&req, property](const Transfer& t) {
                                                return t.requestor == req.requestor &&
                                                       t.property == property;
                                            }),
                             transfers_.end());
            transfers_.push_back(Transfer{req.requestor, property,
                                          req.target == plain_ ? plain_ : utf8_, served, 0,
                                          Clock::now() + kChunkTimeout});
        } else if (delivered) {
            owner_.MarkFetched(served);
        }
    }

    // Writes the next chunk; an empty one ends the transfer.
    void SendChunk(size_t index) {
        Transfer& transfer = transfers_[index];
        const size_t size = std::min(chunk_bytes_, transfer.text->size() - transfer.offset);
        XChangeProperty(
            display_, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(transfer.text->data()) + transfer.offset,
            static_cast<int>(size));
        transfer.offset += size;
        transfer.deadline = Clock::now() + kChunkTimeout;
        const bool failed = connection_.Sync().has_value();
        if (size == 0 && !failed) {
            owner_.MarkFetched(transfer.text);
        }
        if (size == 0 || failed) {
            End(index);
        }
    }

    void End(size_t index) {
        const Window requestor = transfers_[index].requestor;
        transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
        Release(requestor);
    }

    // Stops listening on a requestor's window once no transfer goes there.
    void Release(Window requestor) {
        if (std::any_of(transfers_.begin(), transfers_.end(),
                        [requestor](const Transfer& t) { return t.requestor == requestor; })) {
            return;
        }
        XSelectInput(display_, requestor, NoEventMask);
        // Fails when the window is gone already, which is fine.
        connection_.Sync();
    }

    X11ClipboardOwner& owner_;
    X11Connection& connection_;
    Display* display_;
    Window window_;
    Atom clipboard_;
    Atom utf8_;
    Atom targets_;
    Atom text_;
    Atom plain_;
    Atom timestamp_;
    Atom incr_;
    size_t max_property_bytes_;
    size_t chunk_bytes_;
    std::vector<Transfer> transfers_;
};

X11ClipboardOwner& X11ClipboardOwner::Instance() {
    static X11ClipboardOwner owner;
    return owner;
}

X11ClipboardOwner::~X11ClipboardOwner() {
    reader_.Stop();
}

bool X11ClipboardOwner::EnsureStarted() {
    if (started_) {
        return !failed_;
    }
    started_ = true;
    failed_ = !reader_.Start([this](const ReaderThread& reader) {
        Run(reader);
        // Requests from now on are answered at once instead of waiting for this thread.
        std::lock_guard lock(mutex_);
        failed_ = true;
        done_.notify_all();
    });
    return !failed_;
}

bool X11ClipboardOwner::SetText(const std::string& utf8) {
    std::unique_lock lock(mutex_);
    if (!EnsureStarted()) {
        return false;
    }
    request_ = utf8;
    requestDone_ = false;
    reader_.Wake();
    done_.wait(lock, [this] { return requestDone_ || failed_; });
    return requestDone_ && requestOk_;
}

bool X11ClipboardOwner::WaitUntilTextFetched(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return fetched_ || !served_; }) && fetched_;
}

std::optional<std::string> X11ClipboardOwner::OwnText(unsigned long selectionOwner) {
    std::lock_guard lock(mutex_);
    // Our thread may not have heard yet that another program took the selection.
    if (!served_ || selectionOwner == 0 || selectionOwner != window_) {
        return std::nullopt;
    }
    return *served_;
}

std::shared_ptr<const std::string> X11ClipboardOwner::Served() {
    std::lock_guard lock(mutex_);
    return served_;
}

void X11ClipboardOwner::MarkFetched(const std::shared_ptr<const std::string>& text) {
    std::lock_guard lock(mutex_);
    // A transfer of an earlier text says nothing about the one set last.
    if (text == served_) {
        fetched_ = true;
        done_.notify_all();
    }
}

void X11ClipboardOwner::MarkLost() {
    std::lock_guard lock(mutex_);
    served_.reset();
    done_.notify_all();
}

void X11ClipboardOwner::Run(const ReaderThread& reader) {
    X11Connection connection;
    if (!connection) {
        return;
    }
    Display* d = connection.get();
    X11SelectionServer server(*this, connection);

    std::vector<pollfd> fds = {{ConnectionNumber(d), POLLIN, 0}};
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            server.Handle(event);
        }

        std::optional<std::string> request;
        {
            std::lock_guard lock(mutex_);
            request = std::exchange(request_, std::nullopt);
        }
        if (request) {
            const bool owned = server.TakeSelection();
            std::lock_guard lock(mutex_);
            served_ = owned ? std::make_shared<const std::string>(std::move(*request)) : nullptr;
            fetched_ = false;
            requestOk_ = owned;
            requestDone_ = true;
            done_.notify_all();
            continue;
        }

        if (!reader.Wait(fds, server.Timeout())) {
            break;
        }
        server.DropExpired();
    }
}

std::optional<std::string> ReadX11ClipboardText(int timeout_ms) {
    X11Connection connection;
    if (!connection) {
        return std::nullopt;
    }
    Display* d = connection.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(d, clipboard);
    if (owner == None) {
        return std::nullopt;
    }
    if (auto own = X11ClipboardOwner::Instance().OwnText(owner)) {
        return own;
    }
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Before the request: the chunks of a large text are announced as property changes.
    XSelectInput(d, window, PropertyChangeMask);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "PARLO_CLIPBOARD", False);
    XConvertSelection(d, clipboard, utf8, property, window, CurrentTime);
    XEvent event;
    const bool answered = WaitForEvent(d, event, timeout_ms, [](const XEvent& e) {
        return e.type == SelectionNotify;
    });
    if (!answered || event.xselection.property == None) {
        return std::nullopt;
    }
    const auto value = TakeProperty(d, window, property);
    if (!value) {
        return std::nullopt;
    }
    if (value->type == utf8 && value->format == 8) {
        return value->bytes;
    }
    if (value->type != XInternAtom(d, "INCR", False)) {
        return std::nullopt;
    }
    // A text too large for one request comes in chunks: taking the announcement asked for the
    // first, each arrives as a new value of the property, and an empty one ends the text.
    std::string text;
    for (;;) {
        const bool chunkArrived = WaitForEvent(d, event, timeout_ms, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.atom == property &&
                   e.xproperty.state == PropertyNewValue;
        });
        const auto chunk = chunkArrived ? TakeProperty(d, window, property) : std::nullopt;
        if (!chunk || chunk->type != utf8 || chunk->format != 8) {
            return std::nullopt;
        }
        if (chunk->bytes.empty()) {
            return text;
        }
        text += chunk->bytes;
    }
}

}  // namespace quillpost
