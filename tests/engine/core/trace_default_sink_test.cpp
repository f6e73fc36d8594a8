// Without an installed sink the engine traces into the base library's
// process instance under the key "tvx", as component 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/hvktrace.h"
#include "tests/support/scratch_dir.h"
#include "zol_trace.h"

namespace {

// The instance is made once per process from the environment of its first
// use, so the check runs in a fresh process of its own: an earlier test of
// the same binary may already have made it with tracing off.
int traceIntoDefaultInstance(const std::string& file) {
    setenv("TVX_TRACE_ACTIVE", "YES", 1);
    setenv("TVX_TRACE_FILE", file.c_str(), 1);
    if (!hvk_TraceOn()) return 2;
    hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, "hvkhcall.cpp:7", "idxname", "IX", 2);
    hvk_TraceFlush();

    ZolClTraceInstance* inst = ZolClTraceInstance::createInstance("tvx", nullptr);
    std::ifstream in(file, std::ios::binary);
    ZolClTraceFileEntry e(*inst->getEnvironment());
    if (!e.read(in)) return 3;
    if (e.getComponentId() != 1) return 4;
    if (e.getType() != ZOL_TRACE_CSTRING) return 5;
    if (std::string(e.getOrigin()) != "hvkhcall.cpp:7") return 6;
    if (std::string(e.getMessage()) != "idxname") return 7;
    if (e.getSizeOfDumpData() != 2u) return 8;
    ZolClTraceInstance::deleteInstance();
    return 0;
}

}  // namespace

TEST(EngineTraceDefaultSink, RecordsReachTheTraceFile) {
    tvxtest::ScratchDir dir("hvktrc");
    ASSERT_TRUE(dir.made());
    const std::string file = dir.file("e.trc");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code: 0 passed, 2 tracing stayed off, 3 no record read, 4.. a field differs. The child
    // runs the test anew with a folder of its own, which its _Exit would leave behind.
    EXPECT_EXIT(
        {
            const int code = traceIntoDefaultInstance(file);
            std::error_code ec;
            std::filesystem::remove_all(dir.path(), ec);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
