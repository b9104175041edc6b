/*
 * Copies a line into the next slot of the fixed ring, cutting it to fit and adding the newline
 * that readers write out.
 */
#include "parlo_app/crash/debug_log_ring.h"

#include <algorithm>
#include <cstring>

namespace parlo::crash {

void DebugLogRing::append(std::string_view line) {
    std::size_t length = std::min(line.size(), kLineBytes - 1);
    // Do not end inside a multi-byte character.
    while (length > 0 && length < line.size() &&
           (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80) {
        --length;
    }
    // fetch_add gives each writer its own slot; after 64 lines the oldest slot is overwritten.
    const std::size_t slot = next_.fetch_add(1, std::memory_order_acq_rel) % kLines;
    Line& target = lines_[slot];
    std::memcpy(target.text.data(), line.data(), length);
    target.text[length] = '\n';
    target.length = length + 1;
}

}  // namespace parlo::crash
