#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace parlo::crash {

// The last debug lines, kept in fixed storage so that a fatal-signal handler can write them
// out without allocating. Lines are scrubbed before they are added (see debug_log_scrubber.h).
class DebugLogRing {
public:
    static constexpr std::size_t kLines = 64;
    static constexpr std::size_t kLineBytes = 240;

    // Keeps at most kLineBytes - 1 bytes of `line`, cut at a UTF-8 boundary.
    void append(std::string_view line);
    // Calls `sink` for each kept line, oldest first, each ending in '\n'. Only reads fixed
    // storage: safe in a signal handler when `sink` is.
    template <typename Sink>
    void forEach(Sink&& sink) const {
        const std::size_t end = next_.load(std::memory_order_acquire);
        const std::size_t begin = end > kLines ? end - kLines : 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Line& line = lines_[i % kLines];
            sink(line.text.data(), line.length);
        }
    }

private:
    struct Line {
        std::array<char, kLineBytes> text{};
        std::size_t length = 0;
    };
    std::array<Line, kLines> lines_{};
    std::atomic<std::size_t> next_{0};
};

}  // namespace parlo::crash
