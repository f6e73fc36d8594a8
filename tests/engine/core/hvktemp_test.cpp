/*
 * Checks how temporary files and directories get their names and how clashes are resolved. Names
 * are drawn from a replaceable random source, which the tests script so that the expected name can
 * be computed with digits(). On disk a temporary file is a directory whose first chunk is called
 * "0000", which is why the tests create directories to occupy a name and read the contents through
 * that chunk.
 */
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/hvkbuf.h"
#include "engine/core/hvkpath.h"
#include "engine/core/hvkseam.h"
#include "engine/core/hvktemp.h"
#include "tests/engine/fs_fixture.h"

namespace {

// A scripted random source: the values in order, then the last one again.
std::vector<uint32_t> g_script;
// Counts the draws, also those past the end of the script, so a test can tell how many names were
// tried.
size_t g_next = 0;
uint32_t scripted() {
    uint32_t v = g_script[g_next < g_script.size() ? g_next : g_script.size() - 1];
    ++g_next;
    return v;
}
// The script must not be empty, because scripted() falls back to its last element.
void script(std::vector<uint32_t> v) {
    g_script = std::move(v);
    g_next = 0;
    hvk_SetRandomSource(scripted);
}

// Base-36 digits of v, least significant first, as the names carry them.
std::string digits(uint32_t v, int n) {
    const char* d = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    // For 1000 the first digit is 1000 % 36 = 28, 's', then 27, 'r', then zeros: seven digits give
    // "sr00000".
    for (int i = 0; i < n; ++i, v /= 36) s += d[v % 36];
    return s;
}

class TempFileTest : public ScratchDir {
protected:
    void TearDown() override {
        // The source is global and would otherwise go on serving scripted values in later tests.
        hvk_SetRandomSource(nullptr);
        ScratchDir::TearDown();
    }
};

TEST_F(TempFileTest, TempFileWithPrefixOpensTheFixedNameFirst) {
    std::string fixed = path("idx.K01");
    spit(fixed, "stale");  // an existing file of that name is emptied
    char p[HVK_WORKPATH];
    char prefix[32] = "idx";
    HvkBufFile* f = nullptr;
    HvkStatus st{};
    hvk_TempFileOpen(p, prefix, "K01", dir.c_str(), &f, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(fixed, p);
    EXPECT_STREQ("idx", prefix);
    EXPECT_EQ(0, hvk_BufSize(f));
    hvk_BufClose(f);
}

TEST_F(TempFileTest, DrawnNamesSkipExistingOnesAndLeaveThemAlone) {
    uint32_t a = 1000, b = 123456;
    std::string taken = path("!" + digits(a, 7) + ".hvk");
    ASSERT_EQ(0, mkdir(taken.c_str(), 0700));
    spit(taken + "/0000", "someone else's");
    // The first draw meets the directory made above, so the second one must be used.
    script({a, b});
    char p[HVK_WORKPATH];
    HvkBufFile* f = nullptr;
    HvkStatus st{};
    hvk_TempFileOpen(p, nullptr, "hvk", dir.c_str(), &f, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(path("!" + digits(b, 7) + ".hvk"), p);
    EXPECT_EQ("someone else's", slurp(taken + "/0000"));
    hvk_BufClose(f);

    // The fixed name of a prefix cannot be opened: that is an error of its
    // own (not a reason to draw another name), with the errno as sub-code.
    char prefix[32] = "longindex";
    std::string fixedName = path("longindex.K02");
    ASSERT_EQ(0, mkdir(fixedName.c_str(), 0700));
    ASSERT_EQ(0, mkdir((fixedName + "/0000").c_str(), 0700));  // a chunk that is no file
    hvk_TempFileOpen(p, prefix, "K02", dir.c_str(), &f, &st);
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    // The exact errno depends on the system, so only a nonzero value is required.
    EXPECT_NE(0, st.errcode);
    EXPECT_EQ(fixedName, st.errfname1);
    EXPECT_STREQ("longindex", prefix);
}

TEST_F(TempFileTest, TempFileGivesUpAfterAHundredNames) {
    uint32_t v = 42;
    ASSERT_EQ(0, mkdir(path("!" + digits(v, 7) + ".hvk").c_str(), 0700));
    // The single value repeats, so each attempt draws the name that is already taken.
    script({v});
    char p[HVK_WORKPATH];
    HvkBufFile* f = nullptr;
    HvkStatus st{};
    hvk_TempFileOpen(p, nullptr, "hvk", dir.c_str(), &f, &st);
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    EXPECT_EQ(252, st.errcode);
    EXPECT_STREQ("Temporary File", st.errfname1);
    EXPECT_EQ(100u, g_next);
}

// Atomic because eight threads draw at the same time.
std::atomic<uint32_t> g_draws{0};
// Few distinct names, drawn by all threads: collisions are the rule.
uint32_t crowded() { return (g_draws.fetch_add(1) * 7u) % 400u; }

TEST_F(TempFileTest, ParallelTempFilesNeverCollide) {
    hvk_SetRandomSource(crowded);
    const int threads = 8, each = 40;
    // One list for each thread, created before the threads start, so they can append without a
    // lock.
    std::vector<std::vector<std::string>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                char p[HVK_WORKPATH];
                HvkBufFile* f = nullptr;
                HvkStatus st{};
                hvk_TempFileOpen(p, nullptr, "t", dir.c_str(), &f, &st);
                // A failed open is only skipped here; it shows up later as a total below 8 * 40 =
                // 320.
                if (f == nullptr || st.retcode != 0) continue;
                // Each file holds its own path, so two threads writing to one file would be
                // noticed when it is read back.
                hvk_BufWrite(p, 1, static_cast<uint32_t>(strlen(p)), f);
                hvk_BufClose(f);
                got[t].push_back(p);
            }
        });
    }
    for (auto& th : pool) th.join();
    std::set<std::string> all;
    size_t total = 0;
    for (auto& v : got) {
        total += v.size();
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(static_cast<size_t>(threads * each), total);
    EXPECT_EQ(total, all.size());  // no name handed out twice
    for (const std::string& p : all) EXPECT_EQ(p, slurp(p + "/0000"));
}

// A name of four characters is kept whole and one of seven is cut to three, followed by '!' and
// three digits: "ab" with the value 5 gives "ab!500".
TEST_F(TempFileTest, TempDirNames) {
    struct Case {
        const char* name;
        const char* kept;
    };
    for (Case c : {Case{"ab", "ab"}, Case{"abcd", "abcd"}, Case{"abcdefg", "abc"}}) {
        script({5});
        char out[HVK_WORKPATH];
        HvkStatus st{};
        hvk_TempDirMake(out, dir.c_str(), c.name, &st);
        EXPECT_EQ(0, st.retcode);
        EXPECT_EQ(std::string(c.kept) + "!" + digits(5, 3), out);
        // The function returns the bare name without its parent directory, so path() is needed to
        // find it.
        EXPECT_TRUE(isDir(path(out)));
    }
    // All candidates exist.
    script({5});
    char out[HVK_WORKPATH];
    HvkStatus st{};
    // "ab!500" exists since the loop above and the script draws nothing else, so the search has to
    // give up.
    hvk_TempDirMake(out, dir.c_str(), "ab", &st);
    EXPECT_EQ(HVK_RC_MKDIR, st.retcode);
    EXPECT_EQ(2115, st.errcode);
    EXPECT_STREQ("Temporary Directory", st.errfname1);
}

}  // namespace
