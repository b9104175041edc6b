/*
 * Writes a crash report from inside a signal handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
 * SIGABRT. installFatalHandlers copies the folder, header and log pointer into static state and
 * warms up backtrace. On its first call it also sets an alternate stack and the handlers, keeping
 * the previous actions for uninstall. The handler builds names with its own text and digit
 * appenders, writes with raw write calls, then resets the signal to its default and raises it
 * again. captureStack serves the healthy process and may allocate.
 */
#include "parlo_app/crash/fatal_handlers.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace parlo::crash {

namespace {

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kHeaderBytes = 2048;
constexpr int kMaxFrames = 64;

// Filled in by installFatalHandlers while the process is healthy; read by the handler only.
struct HandlerState {
    std::array<char, kPathBytes> folder{};
    std::array<char, kHeaderBytes> header{};
    std::size_t headerLength = 0;
    const DebugLogRing* log = nullptr;
    // One previous action per signal, in kSignals order, for uninstallFatalHandlers to restore.
    std::array<struct sigaction, kSignals.size()> previous{};
    bool installed = false;
    // suppressed is set once a report has been written by other means. entered keeps a second
    // signal during writing, such as a fault inside writeReport, from starting another report.
    volatile sig_atomic_t suppressed = 0;
    volatile sig_atomic_t entered = 0;
};
HandlerState state;                          // signal handlers can reach nothing else
// Without it, a stack overflow would leave no stack for the handler to run on; SA_ONSTACK below
// selects it.
std::array<char, 64 * 1024> alternateStack;  // for a stack overflow

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        // An interrupted write is retried; any other error, or a zero-byte write, ends the write
        // silently, since there is nowhere to report it.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        length -= std::size_t(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// Appends the decimal digits of `value` to `out` at `position`; returns the new position.
std::size_t appendNumber(char* out, std::size_t position, std::size_t capacity,
                         unsigned long long value) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    // Digits were produced lowest first and are copied out in reverse, so 905 yields 5, 0, 9 and
    // is written as 905. At capacity they are cut short, and out stays terminated.
    while (count > 0 && position + 1 < capacity) {
        out[position++] = digits[--count];
    }
    out[position] = '\0';
    return position;
}

std::size_t appendText(char* out, std::size_t position, std::size_t capacity, const char* text) {
    while (*text && position + 1 < capacity) {
        out[position++] = *text++;
    }
    out[position] = '\0';
    return position;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void writeReport(int signal) {
    char partial[kPathBytes];
    // Builds <folder>/crash-<seconds>-<pid>.txt, then appends .partial to the copy that is written
    // first.
    std::size_t length = appendText(partial, 0, sizeof partial, state.folder.data());
    length = appendText(partial, length, sizeof partial, "/crash-");
    length = appendNumber(partial, length, sizeof partial, (unsigned long long)time(nullptr));
    length = appendText(partial, length, sizeof partial, "-");
    length = appendNumber(partial, length, sizeof partial, (unsigned long long)getpid());
    length = appendText(partial, length, sizeof partial, ".txt");
    char finished[kPathBytes];
    std::memcpy(finished, partial, length + 1);
    appendText(partial, length, sizeof partial, ".partial");

    // O_EXCL fails if the file exists, for example a second crash with the same pid in the same
    // second; no report is written then. Mode 0600 limits the file to its owner.
    const int fd = ::open(partial, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    writeAll(fd, state.header.data(), state.headerLength);
    char line[128];
    std::size_t at = appendText(line, 0, sizeof line, "kind: fatal signal\nsignal: ");
    at = appendText(line, at, sizeof line, signalName(signal));
    at = appendText(line, at, sizeof line, " (");
    at = appendNumber(line, at, sizeof line, (unsigned long long)signal);
    appendText(line, at, sizeof line, ")\nstack:\n");
    writeText(fd, line);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // backtrace_symbols_fd writes straight to the descriptor, without the allocation that
    // backtrace_symbols needs.
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "log:\n");
    if (state.log) {
        state.log->forEach([fd](const char* text, std::size_t size) { writeAll(fd, text, size); });
    }
    ::fsync(fd);
    ::close(fd);
    // Complete only now: the next start never sends half a report.
    ::rename(partial, finished);
}

void onFatalSignal(int signal, siginfo_t*, void*) {
    // When skipped, for a nested or suppressed signal, the process still ends below.
    if (!state.entered && !state.suppressed) {
        state.entered = 1;
        writeReport(signal);
    }
    // End the way the signal would have ended the process.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void installFatalHandlers(const FatalReportSetup& setup) {
    // Copying size - 1 leaves the last byte, zeroed at start, as the terminator; a longer folder
    // path is cut.
    std::strncpy(state.folder.data(), setup.folder.c_str(), state.folder.size() - 1);
    // The header is cut at kHeaderBytes, and headerLength, not a terminator, marks its end.
    state.headerLength = std::min(setup.header.size(), state.header.size());
    std::memcpy(state.header.data(), setup.header.data(), state.headerLength);
    state.log = setup.log;
    state.suppressed = 0;
    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);
    // A later install only refreshes the data above; the handlers and the previous actions saved
    // by the first install stay.
    if (state.installed) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &state.previous[i]);
    }
    state.installed = true;
}

void uninstallFatalHandlers() {
    if (!state.installed) {
        return;
    }
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &state.previous[i], nullptr);
    }
    state.installed = false;
    // The ring passed in may not outlive uninstall, so the pointer is dropped.
    state.log = nullptr;
}

void suppressFatalReports() {
    state.suppressed = 1;
}

std::vector<std::string> captureStack(int skip) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                               &std::free);
    std::vector<std::string> lines;
    // Frame 0 is captureStack itself, so counting starts at skip + 1. If backtrace_symbols
    // returned null, the result is empty.
    for (int i = skip + 1; i < count && symbols; ++i) {
        std::string line = symbols.get()[i];
        // "binary(mangled+0x12) [0x...]": put the readable name in place of the mangled one.
        const auto open = line.find('(');
        const auto plus = line.find('+', open);
        // For example, "app(_ZN5parlo3fooEv+0x12) [0x4a]" becomes "app(parlo::foo()+0x12) [0x4a]".
        // A name that does not demangle, or a frame without a name, is kept as printed.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            int status = 0;
            const std::unique_ptr<char, decltype(&std::free)> readable(
                abi::__cxa_demangle(line.substr(open + 1, plus - open - 1).c_str(), nullptr,
                                    nullptr, &status),
                &std::free);
            if (status == 0 && readable) {
                line = line.substr(0, open + 1) + readable.get() + line.substr(plus);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace parlo::crash
