#include "parlo_app/crash/fatal_handlers.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace parlo::crash {

namespace {

constexpr std::size_t kPathBytes = MAX_PATH * 4;
constexpr std::size_t kHeaderBytes = 2048;
constexpr USHORT kMaxFrames = 62;  // CaptureStackBackTrace takes fewer than 63 on older systems

// Filled in while the process is healthy; the filter only reads it.
struct FilterState {
    std::array<char, kPathBytes> folder{};
    std::array<char, kHeaderBytes> header{};
    std::size_t headerLength = 0;
    const DebugLogRing* log = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
    bool installed = false;
    volatile LONG suppressed = 0;
    volatile LONG entered = 0;
};
FilterState state;  // the filter can reach nothing else

void writeAll(HANDLE file, const char* data, std::size_t length) {
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, DWORD(length), &written, nullptr) || written == 0) {
            return;
        }
        data += written;
        length -= written;
    }
}

// The file of the module `frame` lies in ("?" when none), and the frame's offset in it. Uses no
// heap: the exception filter calls it too.
ULONG_PTR moduleOffset(void* frame, char (&moduleName)[MAX_PATH]) {
    HMODULE module = nullptr;
    moduleName[0] = '?';
    moduleName[1] = '\0';
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(frame), &module)) {
        GetModuleFileNameA(module, moduleName, MAX_PATH);
    }
    return reinterpret_cast<ULONG_PTR>(frame) - reinterpret_cast<ULONG_PTR>(module);
}

void writeReport(const EXCEPTION_POINTERS* pointers) {
    char finished[kPathBytes];
    char partial[kPathBytes];
    // wsprintfA formats without the C runtime's heap.
    wsprintfA(finished, "%s\\crash-%lu-%lu.txt", state.folder.data(), GetTickCount(),
              GetCurrentProcessId());
    wsprintfA(partial, "%s.partial", finished);
    const HANDLE file =
        CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    writeAll(file, state.header.data(), state.headerLength);
    char line[160];
    const DWORD code =
        pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
    const int length =
        wsprintfA(line, "kind: unhandled exception\nexception: code 0x%08lX\nstack:\n", code);
    writeAll(file, line, std::size_t(length));
    void* frames[kMaxFrames];
    const USHORT count = CaptureStackBackTrace(0, kMaxFrames, frames, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        char moduleName[MAX_PATH];
        const ULONG_PTR offset = moduleOffset(frames[i], moduleName);
        const int size =
            wsprintfA(line, "%s+0x%lX\n", moduleName, static_cast<unsigned long>(offset));
        writeAll(file, line, std::size_t(size));
    }
    writeAll(file, "log:\n", 5);
    if (state.log) {
        state.log->forEach(
            [file](const char* text, std::size_t size) { writeAll(file, text, size); });
    }
    FlushFileBuffers(file);
    CloseHandle(file);
    MoveFileA(partial, finished);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* pointers) {
    if (!state.suppressed && InterlockedExchange(&state.entered, 1) == 0) {
        writeReport(pointers);
    }
    return state.previous ? state.previous(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installFatalHandlers(const FatalReportSetup& setup) {
    std::strncpy(state.folder.data(), setup.folder.c_str(), state.folder.size() - 1);
    state.headerLength =
        setup.header.size() < state.header.size() ? setup.header.size() : state.header.size();
    std::memcpy(state.header.data(), setup.header.data(), state.headerLength);
    state.log = setup.log;
    state.suppressed = 0;
    if (!state.installed) {
        state.previous = SetUnhandledExceptionFilter(onUnhandledException);
        state.installed = true;
    }
}

void uninstallFatalHandlers() {
    if (state.installed) {
        SetUnhandledExceptionFilter(state.previous);
        state.installed = false;
        state.log = nullptr;
    }
}

void suppressFatalReports() {
    state.suppressed = 1;
}

std::vector<std::string> captureStack(int skip) {
    void* frames[kMaxFrames];
    const USHORT count = CaptureStackBackTrace(DWORD(skip + 1), kMaxFrames, frames, nullptr);
    std::vector<std::string> lines;
    for (USHORT i = 0; i < count; ++i) {
        char moduleName[MAX_PATH];
        const ULONG_PTR offset = moduleOffset(frames[i], moduleName);
        char line[MAX_PATH + 32];
        std::snprintf(line, sizeof line, "%s+0x%llx", moduleName,
                      static_cast<unsigned long long>(offset));
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace parlo::crash
