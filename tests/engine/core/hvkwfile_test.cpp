/*
 * Takes one work file from opening through writing, positioned reads and closing to removal, then
 * tries one that does not exist. The calls are given different error numbers, and a failure must
 * bring its own back in the status, so the status tells which call failed.
 */
#include <errno.h>
#include <stdio.h>

#include <string>

#include "engine/core/hvkwfile.h"
#include "tests/engine/fs_fixture.h"

namespace {

using WorkFileTest = ScratchDir;

TEST_F(WorkFileTest, WorkFileReadWriteAndPositions) {
    HvkWorkFile w{};
    snprintf(w.path, sizeof w.path, "%s", path("wf").c_str());
    HvkStatus st{};
    ASSERT_EQ(0, hvk_WorkFileOpen(&w, "wb+", 900, &st));
    EXPECT_EQ(1, hvk_WorkFileIsOpen(&w));
    hvk_WorkFileWrite(&w, "0123456789", 10, 901, &st);
    hvk_WorkFileWrite(&w, nullptr, 5, 901, &st);  // nothing
    EXPECT_EQ(10, w.position);
    EXPECT_EQ(10, hvk_WorkFileReadAt(&w, HVK_WORK_END, nullptr, 0, 902, &st));
    char b[4] = {};
    EXPECT_EQ(7, hvk_WorkFileReadAt(&w, 4, b, 3, 902, &st));
    EXPECT_EQ(std::string("456"), std::string(b, 3));
    // A position of -1 reads on from where the last read stopped: 7 + 3 = 10 is the end, so the
    // same call again has nothing left and fails.
    EXPECT_EQ(10, hvk_WorkFileReadAt(&w, -1, b, 3, 902, &st));
    EXPECT_EQ(std::string("789"), std::string(b, 3));
    EXPECT_EQ(-1, hvk_WorkFileReadAt(&w, -1, b, 3, 903, &st));
    EXPECT_EQ(HVK_RC_READ, st.retcode);
    EXPECT_EQ(903, st.errcode);
    EXPECT_EQ(path("wf"), st.errfname1);
    HvkStatus cst{};
    hvk_WorkFileClose(&w, 904, &cst);
    EXPECT_EQ(0, cst.retcode);
    EXPECT_EQ(0, hvk_WorkFileIsOpen(&w));
    hvk_WorkFileRemove(&w, 905, &cst);
    EXPECT_EQ(0, cst.retcode);
    EXPECT_FALSE(exists(path("wf")));

    HvkWorkFile missing{};
    snprintf(missing.path, sizeof missing.path, "%s", path("nope").c_str());
    EXPECT_EQ(ENOENT, hvk_WorkFileOpen(&missing, "rb", 906, &st));
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    EXPECT_EQ(906, st.errcode);
    EXPECT_EQ(ENOENT, st.system_errno);
    hvk_WorkFileRemove(&missing, 907, &st);
    EXPECT_EQ(HVK_RC_DELETE, st.retcode);
}

}  // namespace
