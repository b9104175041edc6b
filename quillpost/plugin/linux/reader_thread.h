#pragma once

#include "quillpost/plugin/linux/unique_fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace quillpost {

// A thread that waits on descriptors until it is stopped. Every Wait() also polls an eventfd of
// the thread's own; Stop() raises the stop flag, signals that eventfd and joins the thread, so
// once it returns nothing the thread ran with is used any more.
class ReaderThread {
public:
    ReaderThread() = default;
    ~ReaderThread() { Stop(); }
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // Stops a running thread, then runs run(*this) on a new one, which owns `run` and releases
    // what it holds when it ends. False, and nothing runs, when no eventfd can be made.
    template <typename Run>
    bool Start(Run run) {
        Stop();
        wake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake_) {
            return false;
        }
        stopping_ = false;
        thread_ = std::thread([this, run = std::move(run)]() mutable { run(*this); });
        return true;
    }

    void Stop() {
        if (!thread_.joinable()) {
            return;
        }
        stopping_ = true;
        Wake();
        thread_.join();
    }

    // Ends the thread's current or next Wait() early without stopping it.
    void Wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_.get(), &one, sizeof(one));
    }

    // Polls `fds` for at most `timeout_ms` (-1: no limit) and sets their revents; returns early
    // on Wake(). False when the thread is to end: it was stopped or poll failed.
    bool Wait(std::vector<pollfd>& fds, int timeout_ms) const {
        for (auto& fd : fds) {
            fd.revents = 0;
        }
        if (stopping_) {
            return false;
        }
        fds.push_back({wake_.get(), POLLIN, 0});
        const int count = poll(fds.data(), fds.size(), timeout_ms);
        const bool woken = fds.back().revents != 0;
        fds.pop_back();
        if (woken) {
            uint64_t signals = 0;
            [[maybe_unused]] const auto taken = read(wake_.get(), &signals, sizeof(signals));
        }
        return (count >= 0 || errno == EINTR) && !stopping_;
    }

    // True from Start until Stop, also after the thread has ended by itself.
    bool running() const { return thread_.joinable(); }

private:
    UniqueFd wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quillpost
