#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quillpost {

// Runs insertions one after another on a thread of its own, so that the host's thread never
// waits for the display server or the target program, and two insertions never interleave.
class InsertionThread {
public:
    // Receives true when it is to run, false when the thread ends before its turn.
    using Job = std::function<void(bool run)>;

    InsertionThread() = default;
    // Lets the running job finish; the jobs still waiting are called with false.
    ~InsertionThread();
    InsertionThread(const InsertionThread&) = delete;
    InsertionThread& operator=(const InsertionThread&) = delete;

    // Queues `job`. The thread starts with the first job; throws std::system_error when it
    // cannot be started (the job is then dropped without a call).
    void Post(Job job);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quillpost
