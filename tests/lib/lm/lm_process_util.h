// Helpers of the lock manager tests: fresh holder instance names, waiting
// for a condition another thread or process brings about, the holder on a
// thread.
#ifndef TESTS_LIB_LM_LM_PROCESS_UTIL_H
#define TESTS_LIB_LM_LM_PROCESS_UTIL_H

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tvxshmhl.h"

namespace lmproc {

// A second process with pipes, under the name these tests and the search
// functions' lock tests give it.
using Child = tvxtest::ChildProcess;

// A holder instance name not used before in this process (a stopped
// holder's block stays in the process that ran it).
inline std::string freshInstance(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + std::to_string(counter.fetch_add(1));
}

// Waits for a condition another thread or process brings about; false after
// two minutes, a guard against a hang that a loaded machine never reaches.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// The holder of an instance on a thread of this process.
class HolderThread {
public:
    explicit HolderThread(std::string instance) : instance_(std::move(instance)) {
        thread_ = std::thread(runTvxShmHolder, static_cast<void*>(instance_.data()));
        up_ = eventually([&] { return shmHolderIsUp(instance_.c_str()); });
    }
    ~HolderThread() { stop(); }
    HolderThread(const HolderThread&) = delete;
    HolderThread& operator=(const HolderThread&) = delete;
    bool up() const { return up_; }
    const char* instance() const { return instance_.c_str(); }
    uint32_t stop() {
        if (!thread_.joinable()) return 1;
        const uint32_t rc = stopTvxShmHolder(instance_.c_str());
        if (rc == 0)
            thread_.join();
        else
            thread_.detach();  // undeliverable stop: the test fails, not hangs
        return rc;
    }

private:
    std::string instance_;
    std::thread thread_;
    bool up_ = false;
};

}  // namespace lmproc

#endif
