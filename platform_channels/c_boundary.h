#pragma once

#include <cstdio>
#include <exception>

namespace platform_channels {

// Runs `body` where C code called in: an exception must not unwind through the other side's
// function pointers (on Windows each library has its own C++ runtime). What escapes is
// written to stderr, and `onFailure` (if given) gets its description to answer the caller.
template <typename Body, typename OnFailure>
void GuardCBoundary(const char* where, Body&& body, OnFailure&& onFailure) noexcept {
    const char* what = "unknown exception";
    try {
        body();
        return;
    } catch (const std::exception& e) {
        what = e.what();
        std::fprintf(stderr, "%s: %s\n", where, what);
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", where, what);
    }
    try {
        onFailure(what);
    } catch (...) {
        std::fprintf(stderr, "%s: the failure could not be answered\n", where);
    }
}

template <typename Body>
void GuardCBoundary(const char* where, Body&& body) noexcept {
    GuardCBoundary(where, static_cast<Body&&>(body), [](const char*) {});
}

}  // namespace platform_channels
