// The test worker started by the real distributed command, which judges the
// partition by the error file the frame writes.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/dist/dist_test_util.h"
#include "tvxdist.h"

namespace {

struct DistCase {
    const char* work;
    // execute is the answer of the whole command, code the one getReturnCode gives for argument 0.
    // They differ: a warning gives 2 and 4, a failure 2 and 1. The failing work itself returns 7
    // and a warning ends the worker with 0, so neither code is the worker's exit code passed on.
    uint32_t execute;
    uint32_t code;
    int32_t kind;
    int32_t errorCode;
};

TEST(FrameThroughTheDistributedCommand, ThePartitionIsRatedByTheErrorFile) {
    const DistCase cases[] = {
        {"ok", 0, 0, TVX_ERROR_NONE, 1},
        {"warning", 2, 4, TVX_ERROR_WARNING, 157},
        {"error", 2, 1, TVX_ERROR_TVX, 261},
    };
    disttest::Instance instance;
    for (const DistCase& c : cases) {
        SCOPED_TRACE(c.work);
        TvxError e;
        TvxArguments list(e);
        list.addParameter("-i", "INST", e);
        list.addParameter("-d", "DB", e);
        list.addParameter("-c", 1208u, e);
        list.addParameter("-work", c.work, e);
        list.addNodeParameter("-n", e);
        ASSERT_EQ(e.status(), TVX_ERROR_NONE);
        TvxDistributedCommand command("frame_worker", list, e);
        EXPECT_EQ(command.execute(e), c.execute);
        TvxError* result = nullptr;
        EXPECT_EQ(command.getReturnCode(0, result), c.code);
        // A fatal check, because the two lines after it dereference the pointer that getReturnCode
        // filled in.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(disttest::entry(*result).kind, c.kind);
        EXPECT_EQ(disttest::entry(*result).errorCode, c.errorCode);
    }
}

}  // namespace
