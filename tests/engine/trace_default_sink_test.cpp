// Without an installed sink the engine traces into the base library's
// process instance under the key "tvx", as component 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/hvktrace.h"
#include "zol_trace.h"

TEST(EngineTraceDefaultSink, RecordsReachTheTraceFile) {
    // mkdtemp writes the final name over the X characters, so the path must be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/hvktrc.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/e.trc";
    // Both variables are set before the first engine trace call, so that tracing is found switched
    // on.
    setenv("TVX_TRACE_ACTIVE", "YES", 1);
    setenv("TVX_TRACE_FILE", file.c_str(), 1);

    ASSERT_TRUE(hvk_TraceOn());
    hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, "hvkhcall.cpp:7", "idxname", "IX", 2);
    // The record is read back through a separate stream, so it has to be in the file by now.
    hvk_TraceFlush();

    ZolClTraceInstance* inst = ZolClTraceInstance::createInstance("tvx", nullptr);
    std::ifstream in(file, std::ios::binary);
    ZolClTraceFileEntry e(*inst->getEnvironment());
    ASSERT_TRUE(e.read(in));
    EXPECT_EQ(e.getComponentId(), 1);
    EXPECT_EQ(e.getType(), ZOL_TRACE_CSTRING);
    EXPECT_STREQ(e.getOrigin(), "hvkhcall.cpp:7");
    EXPECT_STREQ(e.getMessage(), "idxname");
    // The dumped bytes are "IX" without the terminating zero.
    EXPECT_EQ(e.getSizeOfDumpData(), 2u);

    ZolClTraceInstance::deleteInstance();
    unsetenv("TVX_TRACE_ACTIVE");
    unsetenv("TVX_TRACE_FILE");
    std::filesystem::remove_all(dir);
}
