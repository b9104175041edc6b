#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace parlo_native_tools::testing {

// A fake sysfs tree and device folder; FIFOs stand in for /dev/hidrawN and /dev/input/eventN.
class HidFixture {
public:
    HidFixture() {
        char pattern[] = "/tmp/parlo-hid-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(sysfs() + "/class/hidraw");
        std::filesystem::create_directories(sysfs() + "/class/input");
        std::filesystem::create_directories(dev() + "/input");
    }
    ~HidFixture() { std::filesystem::remove_all(root_); }

    std::string sysfs() const { return root_ + "/sys"; }
    std::string dev() const { return root_ + "/dev"; }

    // A hidraw interface: its sysfs entry first, then its node, as the kernel adds them.
    void AddHidraw(int number, const std::string& hid_id, bool with_node = true) {
        const std::string folder = sysfs() + "/class/hidraw/hidraw" + std::to_string(number);
        std::filesystem::create_directories(folder + "/device");
        std::ofstream(folder + "/device/uevent")
            << "DRIVER=hid-generic\nHID_ID=" << hid_id << "\nHID_NAME=Test\n";
        if (with_node) {
            AddNode(HidrawNode(number));
        }
    }
    void RemoveHidraw(int number) {
        std::filesystem::remove(HidrawNode(number));
        std::filesystem::remove_all(sysfs() + "/class/hidraw/hidraw" + std::to_string(number));
    }
    std::string HidrawNode(int number) const { return dev() + "/hidraw" + std::to_string(number); }

    void AddEvdev(int number, const std::string& vendor, const std::string& product) {
        const std::string folder = sysfs() + "/class/input/event" + std::to_string(number);
        std::filesystem::create_directories(folder + "/device/id");
        std::ofstream(folder + "/device/id/vendor") << vendor << "\n";
        std::ofstream(folder + "/device/id/product") << product << "\n";
        AddNode(EvdevNode(number));
    }
    std::string EvdevNode(int number) const {
        return dev() + "/input/event" + std::to_string(number);
    }

    static void AddNode(const std::string& path) { mkfifo(path.c_str(), 0600); }

    // Opens the other end of a node without waiting for a partner.
    static int OpenPeer(const std::string& path, int flags) {
        return open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    }

private:
    std::string root_;
};

// Values handed over from another thread, awaited with a generous limit that only guards
// against a hang (never a timing assertion).
template <typename T>
class Inbox {
public:
    void Put(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    std::optional<T> Take(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, limit, [this] { return !values_.empty(); })) {
            return std::nullopt;
        }
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> values_;
};

}  // namespace parlo_native_tools::testing
