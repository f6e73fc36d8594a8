// The lock service "TEXT" of a kit instance as the tests run it:
// tvxlock_standin started by the instance owner through the kit on one
// partition, with pipes on its standard input and output. It is ready once
// it printed "ready"; it stops when told, or when the object goes, and says
// how. The instance's shared-memory holder serves every partition of the
// instance: the first stand-in of an instance runs it, the others share it
// and must stop before that one.
#ifndef TESTS_LIB_LM_LOCK_STANDIN_H
#define TESTS_LIB_LM_LOCK_STANDIN_H

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace lmproc {

class LockStandIn {
public:
    // A generous guard against a stand-in that neither answers nor ends.
    static constexpr int kGuardMs = 120000;

    // The stand-in program `program` over the instance `instance` of the
    // kit root `root` (the kit script `kit`) with the lock configuration
    // `config` on `partition`; with `sharedHolder` it uses the holder of the
    // instance's first stand-in. Waits for its first line.
    LockStandIn(const std::string& kit, const std::string& root, const std::string& instance,
                const std::string& program, const std::string& config, int partition = 0,
                bool sharedHolder = false)
        : child_("/bin/bash", arguments(kit, root, instance, program, config, partition, sharedHolder)) {
        // A stand-in that ended early must not end the test process when it
        // is told to stop.
        ::signal(SIGPIPE, SIG_IGN);
        said_ = child_.readable(kGuardMs) ? child_.line() : "no answer";
    }
    ~LockStandIn() { stop(); }
    LockStandIn(const LockStandIn&) = delete;
    LockStandIn& operator=(const LockStandIn&) = delete;

    bool ready() const { return said_ == "ready"; }
    // What it printed first ("ready", or why it failed), then what it
    // printed as it stopped.
    const std::string& said() const { return said_; }

    // Stops the service and waits for the stand-in's end: its line
    // "stopped <result> <reason> <detail>", or what it printed at its start
    // when it did not run.
    std::string stop() {
        if (!stopped_) {
            stopped_ = true;
            if (ready()) {
                child_.send("stop");
                if (child_.readable(kGuardMs)) {
                    said_ = child_.line();
                } else {
                    said_ = "no answer to stop";
                    child_.killHard();
                }
            }
            child_.closeInput();
            child_.wait();
        }
        return said_;
    }

private:
    static std::vector<std::string> arguments(const std::string& kit, const std::string& root,
                                              const std::string& instance, const std::string& program,
                                              const std::string& config, int partition, bool sharedHolder) {
        std::vector<std::string> args = {kit,      "exec",   root,  "--instance",
                                         instance, "--",     "env", "XDQNODE=" + std::to_string(partition),
                                         program,  instance, config};
        if (sharedHolder) args.push_back("shared-holder");
        return args;
    }

    tvxtest::ChildProcess child_;
    std::string said_;
    bool stopped_ = false;
};

}  // namespace lmproc

#endif
