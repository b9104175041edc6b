// Text insertion through the real quillpost plug-in, loaded by the host, into another X11
// client (a window of this program on its own connection, read on its own thread):
//   round trip: an empty insertion call answered (the app -> plug-in -> app floor);
//   held: how long the call holds the calling thread before it returns to the event loop;
//   arrival: call -> the last character at the target, the typed text compared exactly;
//   answer after arrival: the last character at the target -> the answer in the application.
// Beside them, in the same run: xdotool typing the same text into the same window (a peer), and
// whether its text arrived exactly.
// Run inside scripts/with-test-env: text_insertion_benchmark <plugin folder> [runs]
#include "platform_channels/host/app_channels.h"
#include "platform_channels/host/plugin_host.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform_channels;
using Clock = std::chrono::steady_clock;

namespace {

// 528 characters of dictation: capitals, umlauts, digits, punctuation, a euro sign, an emoji
// and line breaks, so that typing needs temporary key mappings.
QString dictationText() {
    const QString sentence = QString::fromUtf8(
        "Sehr geehrte Frau Müller, anbei die Ergebnisse vom 12. März: Blutdruck 120/80, "
        "Puls 72. Die Überweisung kostet 35 € – bitte bis Freitag bestätigen. 😀\n");
    QString text;
    while (text.size() < 528) {
        text += sentence;
    }
    return text.left(528);
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void print(const char* name, std::vector<double> values, const char* floor = nullptr) {
    if (values.empty()) {
        std::printf("%-34s no samples\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-34s n=%zu median=%8.3f ms p90=%8.3f ms max=%8.3f ms%s%s\n", name,
                values.size(), values[values.size() / 2], values[values.size() * 9 / 10],
                values.back(), floor ? "  " : "", floor ? floor : "");
}

// A focused window of its own X connection that turns key presses back into text, the way a
// text field would (Shift+Return is a line break; the Linefeed key that follows adds nothing).
class TargetWindow {
public:
    bool open() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            return false;
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 100, 0,
                                      0, 0);
        XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        for (XEvent event;;) {
            XNextEvent(display_, &event);
            if (event.type == MapNotify) {
                break;
            }
        }
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
        reader_ = std::thread([this] { read(); });
        return true;
    }
    ~TargetWindow() {
        if (!display_) {
            return;
        }
        stop_ = true;
        // A client message wakes the reader from XNextEvent.
        Display* waker = XOpenDisplay(nullptr);
        XEvent wake{};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = window_;
        wake.xclient.format = 32;
        XSendEvent(waker, window_, False, NoEventMask, &wake);
        XFlush(waker);
        reader_.join();
        XCloseDisplay(waker);
        XCloseDisplay(display_);
    }

    // Calls `done` on the reader thread when `expected` has arrived in full.
    void expect(const std::u32string& expected, std::function<void(Clock::time_point)> done) {
        std::lock_guard lock(mutex_);
        text_.clear();
        expected_ = expected;
        done_ = std::move(done);
    }
    std::u32string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    void read() {
        for (XEvent event; !stop_;) {
            XNextEvent(display_, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            }
            if (event.type != KeyPress) {
                continue;
            }
            const bool shift = event.xkey.state & ShiftMask;
            KeySym sym = XLookupKeysym(&event.xkey, shift ? 1 : 0);
            if (sym == NoSymbol) {
                sym = XLookupKeysym(&event.xkey, 0);
            }
            char32_t unit = 0;
            if (sym == XK_Return) {
                unit = U'\n';
            } else if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
                unit = static_cast<char32_t>(sym);
            } else if ((sym & 0xff000000) == 0x01000000) {
                unit = static_cast<char32_t>(sym & 0x00ffffff);
            } else {
                continue;  // modifiers, Linefeed
            }
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            text_ += unit;
            if (done_ && text_.size() >= expected_.size()) {
                std::exchange(done_, nullptr)(now);
            }
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::u32string text_;
    std::u32string expected_;
    std::function<void(Clock::time_point)> done_;
};

EncodableValue textArgs(const QString& text) {
    return EncodableValue(
        EncodableMap{{EncodableValue("text"), EncodableValue(text.toStdString())}});
}

// Dictations are seconds apart: between runs the plug-in puts its temporary key mapping back
// (100 ms after typing) before the next run is timed.
void spaceOut() {
    QEventLoop loop;
    QTimer::singleShot(250, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Insertion {
    Clock::time_point called;
    Clock::time_point returned;  // the call gave the thread back to its caller
    Clock::time_point arrived;
    Clock::time_point answered;
    bool exact = false;
};

// One typing call, waiting on the target's arrival and the call's answer.
Insertion typeOnce(AppMethodChannel& channel, TargetWindow& target, const QString& text) {
    const std::u32string expected = text.toStdU32String();
    Insertion result;
    QEventLoop loop;
    int pending = 2;
    const auto oneDone = [&] {
        if (--pending == 0) {
            loop.quit();
        }
    };
    target.expect(expected, [&](Clock::time_point at) {
        QMetaObject::invokeMethod(&loop, [&, at] {
            result.arrived = at;
            oneDone();
        }, Qt::QueuedConnection);
    });
    auto call = [&]() -> QCoro::Task<> {
        try {
            co_await channel.invokeMethod(QStringLiteral("pasteIntoCursor"), textArgs(text));
        } catch (...) {
            std::fprintf(stderr, "the typing call failed\n");
        }
        result.answered = Clock::now();
        oneDone();
    };
    result.called = Clock::now();
    auto task = call();
    result.returned = Clock::now();
    loop.exec();
    result.exact = target.text() == expected;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <plugin folder> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    PluginHost host;
    QString error;
    if (!host.loadPlugin(QString::fromLocal8Bit(argv[1]) + "/quillpost_plugin",
                         "QuillpostPluginCApiRegisterWithRegistrar", &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TargetWindow target;
    if (!target.open()) {
        std::fprintf(stderr, "needs an X display (DISPLAY)\n");
        return 1;
    }
    AppMethodChannel channel(QStringLiteral("quillpost"), &host);
    const QString text = dictationText();

    std::vector<double> roundTrips;
    for (int i = 0; i < 200; ++i) {
        QEventLoop loop;
        Clock::time_point answered;
        const auto start = Clock::now();
        auto call = [&]() -> QCoro::Task<> {
            co_await channel.invokeMethod(QStringLiteral("pasteIntoCursor"), textArgs({}));
            answered = Clock::now();
            loop.quit();
        };
        auto task = call();
        loop.exec();
        roundTrips.push_back(ms(answered - start));
    }

    std::vector<double> held, arrival, answerAfter;
    int exact = 0;
    typeOnce(channel, target, text);  // warm-up
    for (int i = 0; i < runs; ++i) {
        spaceOut();
        const Insertion once = typeOnce(channel, target, text);
        held.push_back(ms(once.returned - once.called));
        arrival.push_back(ms(once.arrived - once.called));
        answerAfter.push_back(ms(once.answered - once.arrived));
        exact += once.exact;
    }

    // The peer: xdotool typing the same text into the same focused window, timed until it
    // exits (it does not always deliver the whole text, so its last character may never come).
    std::vector<double> peer;
    int peerExact = 0;
    size_t peerCharacters = 0;
    const std::u32string expected = text.toStdU32String();
    const int peerRuns = std::min(runs, 3);
    for (int i = 0; i < peerRuns; ++i) {
        target.expect(expected, nullptr);
        QProcess xdotool;
        QEventLoop loop;
        QObject::connect(&xdotool, &QProcess::finished, &loop, &QEventLoop::quit);
        const auto start = Clock::now();
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                  QStringLiteral("0"), text});
        if (!xdotool.waitForStarted()) {
            std::fprintf(stderr, "xdotool is not installed: no peer figure\n");
            break;
        }
        loop.exec();
        peer.push_back(ms(Clock::now() - start));
        spaceOut();  // what it sent arrives before it is read
        const std::u32string typed = target.text();
        peerExact += typed == expected;
        peerCharacters += typed.size();
    }

    std::printf("%d characters, %d runs after one warm-up\n", int(text.size()), runs);
    print("round trip (empty call)", roundTrips);
    print("calling thread held", held);
    print("call -> last character", arrival);
    print("last character -> answer", answerAfter);
    std::printf("%-34s %d of %d\n", "exact text", exact, runs);
    print("xdotool type, until it exits", peer);
    std::printf("%-34s %d of %d; %zu of %zu characters arrived\n", "xdotool exact text", peerExact,
                peerRuns, peerCharacters, size_t(peerRuns) * expected.size());
    return 0;
}
