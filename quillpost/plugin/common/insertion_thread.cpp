#include "quillpost/plugin/common/insertion_thread.h"

#include <utility>

namespace quillpost {

InsertionThread::~InsertionThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (Job& job : jobs_) {
        job(false);
    }
}

void InsertionThread::Post(Job job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void InsertionThread::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job(true);
        lock.lock();
    }
}

}  // namespace quillpost
