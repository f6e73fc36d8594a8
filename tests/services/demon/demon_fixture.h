// Helpers of the daemon channel tests: an instance of the test program's own
// (its namespace of named objects and a directory with "xdqext/"), the fake
// service child with its transcript, the wait clock that the child drives,
// and files read and written whole.
#ifndef TESTS_SERVICES_DEMON_DEMON_FIXTURE_H
#define TESTS_SERVICES_DEMON_DEMON_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/own_instance.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxerror.h"
#include "win/win_wait.h"

namespace demontest {

// The process's instance: XDQINSTANCE of its own and a directory for it
// under a scratch XDQ_ROOT, with the "xdqext" folder the scheduler file
// lies in.
class Instance {
public:
    Instance() {
        tvxtest::useOwnInstance("SVC");
        name_ = getenv("XDQINSTANCE");
        directory_ = root_.file(name_);
        ::mkdir(directory_.c_str(), 0700);
        ::mkdir((directory_ + "/xdqext").c_str(), 0700);
        hostEnvPut(hostGetEnv("XDQ_ROOT"), root_.path().c_str());
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& name() const { return name_; }
    std::string file(const std::string& leaf) const { return directory_ + "/xdqext/" + leaf; }
    std::string schedulerFile() const { return file("tvxdem.dat"); }
    std::string tempFile() const { return file("tvxdem.tmp"); }

private:
    tvxtest::ScratchDir root_{"tvxdemon"};
    std::string name_;
    std::string directory_;
};

using tvxtest::readFile;

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

inline unsigned mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline std::string insert(const TvxErrorEntry& e, int i) {
    return i < e.insertCount ? std::string(e.insertTexts[i], static_cast<size_t>(e.insertLengths[i])) : "";
}

inline std::vector<std::string> traces(const TvxErrorEntry& e) {
    std::vector<std::string> texts;
    for (const TvxErrorTraceNode* n = e.traceFirst; n != nullptr; n = n->next) texts.emplace_back(n->text);
    return texts;
}

// The fake instance service (demon_service) on a channel, with every line
// it has printed.
class Service {
public:
    Service(const std::string& role, const std::string& channel, const std::string& answer = "")
        : child_(TVX_DEMON_SERVICE, {role, channel, answer}) {}

    // Reads lines until one begins with prefix (true) or the output ends.
    bool readUntil(const std::string& prefix) {
        for (;;) {
            const std::string l = child_.line();
            if (l.empty()) return false;
            transcript_.push_back(l);
            if (l.rfind(prefix, 0) == 0) return true;
        }
    }
    // True when a line read so far begins with prefix; otherwise reads on
    // as readUntil does.
    bool saw(const std::string& prefix) {
        for (const std::string& l : transcript_)
            if (l.rfind(prefix, 0) == 0) return true;
        return readUntil(prefix);
    }
    const std::vector<std::string>& transcript() const { return transcript_; }
    // The text after "name " of the first line that has it.
    std::string field(const std::string& name) const {
        for (const std::string& l : transcript_)
            if (l.rfind(name + " ", 0) == 0) return l.substr(name.size() + 1);
        return "<none>";
    }
    void send(const std::string& line) { child_.send(line); }
    int wait() { return child_.wait(); }

private:
    tvxtest::ChildProcess child_;
    std::vector<std::string> transcript_;
};

// The clock of the test process's finite waits: a wait that would sleep
// reads the service's lines up to the next one that begins with the prefix,
// then its whole time-out passes at once. A wait thus ends as soon as the
// service has done what the test waits for, and times out without sleeping
// when it does nothing.
class ServiceClock {
public:
    ServiceClock(Service& service, std::string prefix) : service_(service), prefix_(std::move(prefix)) {
        const WinWaitClock clock{[](void* c) { return static_cast<ServiceClock*>(c)->now_; },
                                 [](void* c, uint32_t ms) { static_cast<ServiceClock*>(c)->sleep(ms); },
                                 this};
        winSetWaitClock(&clock);
    }
    ~ServiceClock() { winSetWaitClock(nullptr); }
    ServiceClock(const ServiceClock&) = delete;
    ServiceClock& operator=(const ServiceClock&) = delete;

    // The time-outs the waits have run through, in milliseconds.
    uint64_t elapsed() const { return now_; }

private:
    void sleep(uint32_t ms) {
        service_.readUntil(prefix_);
        now_ += ms;
    }

    Service& service_;
    std::string prefix_;
    uint64_t now_ = 0;
};

}  // namespace demontest

#endif
