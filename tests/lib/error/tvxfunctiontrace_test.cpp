// The function trace guard: which records each mask gives, and the result
// value at the guard's end.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "tests/host/host_test_util.h"
#include "tvxerror.h"

namespace {

using hosttest::readFile;
using hosttest::TempInstance;

class FunctionTrace : public ::testing::Test {
protected:
    void TearDown() override { hostTraceSetMask(0); }

    std::string traceFile() const {
        char path[1024] = {0};
        hostTraceFilePath(path, sizeof path);
        return readFile(path);
    }
    std::string flightRecords() const {
        const std::string path = m_instance.dir() + "/flight.dmp";
        // Each call writes a new dump of the flight records, which is then read back as text.
        EXPECT_EQ(hostFlightDump(path.c_str()), 0);
        return readFile(path);
    }
    // Runs a guarded function that changes its result after the guard began.
    static void guarded(uint64_t probe) {
        uint32_t rc = 0;
        // The guard refers to rc and reads it only when it ends, so its exit record shows 0x2A and
        // not the 0 it was created with.
        TvxFunctionTrace guard(probe, rc);
        rc = 0x2A;
    }

    TempInstance m_instance;
};

TEST_F(FunctionTrace, RecordsByMask) {
    // 0x20000 gives entry and exit in the trace, 0x80 an exit in the flight records, and 0x20082
    // contains both bits. Each case has its own probe, so a record cannot be mistaken for that of
    // an earlier case.
    const struct {
        uint32_t mask;
        uint64_t probe;
        bool entryExit;
        bool flight;
    } cases[] = {
        {0, 0x1B000701, false, false},
        {0x20000, 0x1B000702, true, false},
        {0x80, 0x1B000703, false, true},
        {0x20082, 0x1B000704, true, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(hostTraceSetMask(c.mask), 0);
        const std::string traceBefore = traceFile();
        const std::string flightBefore = flightRecords();
        guarded(c.probe);
        // Cutting off the earlier length works as long as new records are appended at the end.
        const std::string trace = traceFile().substr(traceBefore.size());
        const std::string flight = flightRecords().substr(flightBefore.size());
        char probe[16];
        std::snprintf(probe, sizeof probe, "0x%08llX", static_cast<unsigned long long>(c.probe));
        EXPECT_EQ(trace.find(std::string("ENTRY ") + probe) != std::string::npos, c.entryExit) << c.mask;
        // The trace prints the result in decimal, 42, the flight record as sixteen hex digits
        // ending in 2A.
        EXPECT_EQ(trace.find(std::string("EXIT  ") + probe + " rc=42") != std::string::npos, c.entryExit)
            << c.mask << trace;
        EXPECT_EQ(flight.find(std::string(" EXIT ") + probe + " rc=0x000000000000002A") != std::string::npos,
                  c.flight)
            << c.mask << flight;
        // With mask 0 nothing at all may be written, not merely no record of this probe.
        if (c.mask == 0) {
            EXPECT_EQ(trace, "");
            EXPECT_EQ(flight, "");
        }
    }
}

}  // namespace
