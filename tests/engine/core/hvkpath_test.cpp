/*
 * Checks the helpers that join, complete and classify paths, and hvk_TextCat(), which concatenates
 * up to three strings. The path functions that fill a buffer return 0 or -1, while hvk_TextCat()
 * is held to the behaviour of snprintf, byte for byte.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>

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
    // "/abc/d" needs 6 characters and a terminator, 7 bytes in all, so it does not fit in 6. A
    // refused join leaves an empty string, not a cut path.
    EXPECT_EQ(-1, hvk_PathJoin(small, sizeof small, "/abc", "d"));
    EXPECT_EQ('\0', small[0]);
}

// A relative directory joined onto the working directory, its "." steps
// and doubled '/' left out; none for an absolute or alternative directory,
// or a buffer too small.
TEST(HvkPathAbsolute, Table) {
    char cwd[1024];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    // In the root directory the prefix is empty, so the expected path is "/idx" and not "//idx".
    const std::string base = strcmp(cwd, "/") == 0 ? "" : cwd;
    const std::pair<const char*, std::string> cases[] = {
        {"idx", base + "/idx"},
        {"./idx/.", base + "/idx"},
        {"a//b/", base + "/a/b"},
        {"../up", base + "/../up"},
        {"", cwd},
        {".", cwd},
    };
    for (const auto& [dir, want] : cases) {
        char out[1200];
        ASSERT_EQ(0, hvk_PathAbsolute(out, sizeof out, dir)) << dir;
        EXPECT_EQ(want, out) << dir;
    }
    char out[1200];
    EXPECT_EQ(-1, hvk_PathAbsolute(out, sizeof out, "/abs/idx"));
    EXPECT_EQ(-1, hvk_PathAbsolute(out, sizeof out, "main\talt"));
    // The result needs base.size() + 5 bytes: "/idx" and the terminator.
    EXPECT_EQ(-1, hvk_PathAbsolute(out, base.size() + 3, "idx"));
}

TEST(HvkPathBareName, Table) {
    for (const char* bare : {"hits.res", "..x", "a.", "x..y"}) EXPECT_TRUE(hvk_PathIsBareName(bare)) << bare;
    for (const char* not_bare : {"", ".", "..", "a/b", "/x", "d/"})
        EXPECT_FALSE(hvk_PathIsBareName(not_bare)) << not_bare;
}

}  // namespace

TEST(TextCat, WritesWhatSnprintfWrites) {
    const char* parts[][3] = {{"abc", "/", "def"},
                              {"", "", ""},
                              {"index", "%moved", nullptr},
                              {"a", nullptr, "b"},
                              {"0123456789", "abcdef", "XYZ"}};
    for (const auto& p : parts)
        for (size_t cap : {size_t(1), size_t(2), size_t(5), size_t(10), size_t(11), size_t(64)}) {
            char want[64], got[64];
            memset(want, '#', sizeof want);
            memset(got, '#', sizeof got);
            const int n = snprintf(want, cap, "%s%s%s", p[0], p[1] ? p[1] : "", p[2] ? p[2] : "");
            // The return value is the full length even when the text is cut: the last row gives 19
            // at every capacity.
            EXPECT_EQ(static_cast<size_t>(n), hvk_TextCat(got, cap, p[0], p[1], p[2]));
            // Comparing all 64 bytes also proves that nothing after the terminator was touched,
            // since both buffers began as '#'.
            EXPECT_EQ(0, memcmp(want, got, sizeof want)) << p[0] << " cap " << cap;
        }
    char none[1] = {'#'};
    // With capacity 0 not even a terminator may be written, yet the length is still returned.
    EXPECT_EQ(3u, hvk_TextCat(none, 0, "abc"));
    EXPECT_EQ('#', none[0]);
}
