#include <gtest/gtest.h>

#include "engine/core/hvkpath.h"

namespace {

TEST(HvkPathJoin, Table) {
    struct Case {
        const char* dir;
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"/", "x!abc", "/x!abc"}, {"", "HVKSYS", "HVKSYS"}, {"/a/b", "0001", "/a/b/0001"},
        {"/a/b/", "c", "/a/b/c"}, {nullptr, "c", "c"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_EQ(0, hvk_PathJoin(out, sizeof out, c.dir, c.name));
        EXPECT_STREQ(c.want, out);
    }
    char small[6];
    EXPECT_EQ(-1, hvk_PathJoin(small, sizeof small, "/abc", "d"));
    EXPECT_EQ('\0', small[0]);
}

TEST(HvkPathBareName, Table) {
    for (const char* bare : {"hits.res", "..x", "a.", "x..y"}) EXPECT_TRUE(hvk_PathIsBareName(bare)) << bare;
    for (const char* not_bare : {"", ".", "..", "a/b", "/x", "d/"})
        EXPECT_FALSE(hvk_PathIsBareName(not_bare)) << not_bare;
}

}  // namespace
