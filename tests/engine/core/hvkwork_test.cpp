/*
 * Exercises the engine's work helpers, many of them in a scratch folder: temporary names, path
 * joining, work files, growing buffers, paged arrays, token splitting, timing and sorting. The
 * naming tests replace the random source and the timing test replaces the clock, so names and
 * seconds can be worked out in advance; the fixture takes both replacements out after each test.
 * script() loads the values, scripted() hands them out, and digits() turns the same values into
 * the names expected on disk.
 */
#include <errno.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/hvkpath.h"
#include "engine/core/hvkwork.h"
#include "tests/engine/fs_fixture.h"

namespace {

// A scripted random source: the values in order, then the last one again.
std::vector<uint32_t> g_script;
// Counts draws rather than script entries: it keeps rising once the script is used up, and the
// test of a hundred names reads it as the number of tries.
size_t g_next = 0;
// Needs a script of at least one value, since size() - 1 wraps round on an empty one.
uint32_t scripted() {
    uint32_t v = g_script[g_next < g_script.size() ? g_next : g_script.size() - 1];
    ++g_next;
    return v;
}
void script(std::vector<uint32_t> v) {
    g_script = std::move(v);
    g_next = 0;
    hvk_SetRandomSource(scripted);
}

// Base-36 digits of v, least significant first, as the names carry them.
std::string digits(uint32_t v, int n) {
    // digits(1000, 7): 1000 % 36 is 28, an s, then 27, an r, then zeros up to the width, giving
    // sr00000.
    const char* d = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < n; ++i, v /= 36) s += d[v % 36];
    return s;
}

class WorkTest : public ScratchDir {
protected:
    // Both hooks would otherwise outlive the test and feed a used-up script or a stopped clock to
    // the next one.
    void TearDown() override {
        hvk_SetRandomSource(nullptr);
        hvk_SetClock(nullptr);
        ScratchDir::TearDown();
    }
};

TEST_F(WorkTest, TempFileWithPrefixOpensTheFixedNameFirst) {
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

TEST_F(WorkTest, DrawnNamesSkipExistingOnesAndLeaveThemAlone) {
    uint32_t a = 1000, b = 123456;
    // The first draw, 1000, names a folder that exists, so the call must go on to 123456. A folder
    // stands for a file here: its bytes lie in chunks inside, the first called 0000.
    std::string taken = path("!" + digits(a, 7) + ".hvk");
    ASSERT_EQ(0, mkdir(taken.c_str(), 0700));
    spit(taken + "/0000", "someone else's");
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
    // f and st come from the open above without a reset, so this call itself must null f and fill
    // st.
    hvk_TempFileOpen(p, prefix, "K02", dir.c_str(), &f, &st);
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    EXPECT_NE(0, st.errcode);
    EXPECT_EQ(fixedName, st.errfname1);
    EXPECT_STREQ("longindex", prefix);
}

TEST_F(WorkTest, TempFileGivesUpAfterAHundredNames) {
    uint32_t v = 42;
    ASSERT_EQ(0, mkdir(path("!" + digits(v, 7) + ".hvk").c_str(), 0700));
    // One value repeats for good, so each candidate is the folder made above and only the limit on
    // tries ends the search.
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

std::atomic<uint32_t> g_draws{0};
// Few distinct names, drawn by all threads: collisions are the rule.
uint32_t crowded() { return (g_draws.fetch_add(1) * 7u) % 400u; }

TEST_F(WorkTest, ParallelTempFilesNeverCollide) {
    hvk_SetRandomSource(crowded);
    const int threads = 8, each = 40;
    std::vector<std::vector<std::string>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                char p[HVK_WORKPATH];
                HvkBufFile* f = nullptr;
                HvkStatus st{};
                hvk_TempFileOpen(p, nullptr, "t", dir.c_str(), &f, &st);
                // A failed open is skipped here and shows up later as a total below 320.
                if (f == nullptr || st.retcode != 0) continue;
                hvk_BufWrite(p, 1, static_cast<uint32_t>(strlen(p)), f);
                hvk_BufClose(f);
                // Each thread appends to its own slot of got, sized before the threads start, so
                // no lock is needed.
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
    // Each file holds its own path, so two threads sharing one file would show up as wrong
    // content.
    for (const std::string& p : all) EXPECT_EQ(p, slurp(p + "/0000"));
}

TEST_F(WorkTest, TempDirNames) {
    struct Case {
        const char* name;
        const char* kept;
    };
    // Four characters stay whole but seven are cut to three; with ! and three digits, abcd gives
    // abcd!500 and abcdefg gives abc!500.
    for (Case c : {Case{"ab", "ab"}, Case{"abcd", "abcd"}, Case{"abcdefg", "abc"}}) {
        script({5});
        char out[HVK_WORKPATH];
        HvkStatus st{};
        hvk_TempDirMake(out, dir.c_str(), c.name, &st);
        EXPECT_EQ(0, st.retcode);
        EXPECT_EQ(std::string(c.kept) + "!" + digits(5, 3), out);
        EXPECT_TRUE(isDir(path(out)));
    }
    // All candidates exist.
    script({5});
    char out[HVK_WORKPATH];
    HvkStatus st{};
    // ab!500 exists since the first pass of the loop, and the script offers nothing but 5.
    hvk_TempDirMake(out, dir.c_str(), "ab", &st);
    EXPECT_EQ(HVK_RC_MKDIR, st.retcode);
    EXPECT_EQ(2115, st.errcode);
    EXPECT_STREQ("Temporary Directory", st.errfname1);
}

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
        // A slash goes in only between a name and a folder that is not empty and lacks one at its
        // end; a null folder counts as empty.
        ASSERT_EQ(0, hvk_PathJoin(out, sizeof out, c.dir, c.name));
        EXPECT_STREQ(c.want, out);
    }
    char small[6];
    // /abc/d needs seven bytes with its terminator, one more than there are, and the refused join
    // leaves an empty string instead of a cut path.
    EXPECT_EQ(-1, hvk_PathJoin(small, sizeof small, "/abc", "d"));
    EXPECT_EQ('\0', small[0]);
}

TEST(HvkPathBareName, Table) {
    for (const char* bare : {"hits.res", "..x", "a.", "x..y"}) EXPECT_TRUE(hvk_PathIsBareName(bare)) << bare;
    for (const char* not_bare : {"", ".", "..", "a/b", "/x", "d/"})
        EXPECT_FALSE(hvk_PathIsBareName(not_bare)) << not_bare;
}

TEST_F(WorkTest, WorkFileReadWriteAndPositions) {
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
    // The result is the position after the read, 4 + 3 = 7, not the count of bytes.
    EXPECT_EQ(7, hvk_WorkFileReadAt(&w, 4, b, 3, 902, &st));
    EXPECT_EQ(std::string("456"), std::string(b, 3));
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
    // st still holds the failed read with 903; a later failure overwrites it, first the open and
    // then the delete.
    EXPECT_EQ(ENOENT, hvk_WorkFileOpen(&missing, "rb", 906, &st));
    EXPECT_EQ(HVK_RC_OPEN, st.retcode);
    EXPECT_EQ(906, st.errcode);
    EXPECT_EQ(ENOENT, st.system_errno);
    hvk_WorkFileRemove(&missing, 907, &st);
    EXPECT_EQ(HVK_RC_DELETE, st.retcode);
}

TEST(HvkWorkBuf, GrowthAndLimit) {
    uint8_t* base = nullptr;
    uint8_t* end = nullptr;
    uint8_t* cur = nullptr;
    HvkStatus st{};
    ASSERT_EQ(0, hvk_WorkBufGrow(16, &base, &end, &cur, 0, &st));
    memcpy(base, "abcdefgh", 8);
    cur = base + 8;
    ASSERT_EQ(0, hvk_WorkBufGrow(65530 + 16, &base, &end, &cur, 0, &st));
    EXPECT_EQ(0, memcmp(base, "abcdefgh", 8));
    EXPECT_EQ(8, cur - base);
    EXPECT_EQ(65530 + 16, end - base);

    uint8_t* keep = base;
    // The fifth argument picks the error: 0 gives the data code with 296, 1 the hits code with
    // 299. A refused growth leaves the old block with the caller, who still has to free it.
    EXPECT_EQ(HVK_RC_WORK_DATA, hvk_WorkBufGrow(HVK_WORKBUF_LIMIT, &base, &end, &cur, 0, &st));
    EXPECT_EQ(296, st.errcode);
    EXPECT_EQ(HVK_RC_WORK_HITS, hvk_WorkBufGrow(HVK_WORKBUF_LIMIT + 1, &base, &end, &cur, 1, &st));
    EXPECT_EQ(299, st.errcode);
    HvkStatus untouched{};
    EXPECT_EQ(7, hvk_WorkBufGrow(HVK_WORKBUF_LIMIT, &base, &end, &cur, 7, &untouched));
    EXPECT_EQ(0, untouched.retcode);
    EXPECT_EQ(keep, base);
    free(base);
}

TEST(HvkPagedArray, PagesFollowTheIndex) {
    HvkPagedArray* a = nullptr;
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 0, 24));
    EXPECT_EQ(2730u, a->per_page);
    EXPECT_EQ(1u, a->inuse);
    void* first = hvk_PagedArrayAt(a, 0);
    memset(first, 0x5a, 24);
    // Index 2730 / 2730 is page 1, so two pages are in use; 2730 * 9 falls on page 9 and needs
    // ten.
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730, 24));
    EXPECT_EQ(2u, a->inuse);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 2730 * 9, 24));
    EXPECT_EQ(10u, a->inuse);
    EXPECT_EQ(first, hvk_PagedArrayAt(a, 0));  // elements never move
    EXPECT_EQ(0x5a, *static_cast<uint8_t*>(first));
    EXPECT_EQ(static_cast<uint8_t*>(hvk_PagedArrayAt(a, 2730)), a->pages[1]);
    ASSERT_EQ(0, hvk_PagedArrayReserve(&a, 5, 24));  // a smaller index frees the pages beyond
    EXPECT_EQ(1u, a->inuse);
    EXPECT_EQ(nullptr, a->pages[1]);
    hvk_PagedArrayFree(&a);
    EXPECT_EQ(nullptr, a);
}

// A bounded array below a page takes one page of the bound's size and
// refuses an index beyond it; a bound of a page or more changes nothing.
TEST(HvkPagedArray, ABoundedArrayTakesWhatTheBoundNeeds) {
    HvkPagedArray* a = nullptr;
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 0, 24, 10));
    EXPECT_EQ(240u, a->alloc_bytes);
    EXPECT_EQ(10u, a->per_page);
    // Ten elements fill 10 * 24 = 240 bytes; index 9 starts at 216 and ends with the page's last
    // byte.
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 9, 24, 10));
    EXPECT_EQ(1u, a->inuse);
    EXPECT_EQ(static_cast<uint8_t*>(hvk_PagedArrayAt(a, 9)), a->pages[0] + 9 * 24);
    memset(hvk_PagedArrayAt(a, 9), 0x5a, 24);  // the last element lies inside the page
    EXPECT_EQ(HVK_RC_MEMORY, hvk_PagedArrayReserveBounded(&a, 10, 24, 10));
    hvk_PagedArrayFree(&a);
    // Freeing nulled the pointer, so a new array begins here; 2730 elements are a whole page,
    // which is why the full page size is taken.
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 0, 24, 2730));
    EXPECT_EQ(static_cast<uint64_t>(HVK_PAGE_BYTES), a->alloc_bytes);
    ASSERT_EQ(0, hvk_PagedArrayReserveBounded(&a, 2730, 24, 2731));
    EXPECT_EQ(2u, a->inuse);
    hvk_PagedArrayFree(&a);
}

TEST(HvkStrTok, SplitsInPlace) {
    char text[] = "  a  b ";
    char* cur = nullptr;
    EXPECT_STREQ("a", hvk_StrTok(text, " ", &cur));
    EXPECT_STREQ("b", hvk_StrTok(nullptr, " ", &cur));
    EXPECT_EQ(nullptr, hvk_StrTok(nullptr, " ", &cur));
    char whole[] = "x y";
    EXPECT_STREQ("x y", hvk_StrTok(whole, "", &cur));
    char none[] = "\r\n ";
    EXPECT_EQ(nullptr, hvk_StrTok(none, " \r\n", &cur));
}

time_t g_now = 0;
time_t fakeNow() { return g_now; }

TEST_F(WorkTest, ProgressAndTimingReport) {
    hvk_SetClock(fakeNow);
    HvkTiming t{};
    g_now = 1000;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1000, hvk_ShowProgress(&t, "start", 1, 'O', 'D'));
    // Seconds go to the phase named by the earlier call: the 10 after start, phase 1, to Other,
    // the 3 after sort, phase 2, to Sort1, and the 7 after write, phase 4, to Write.
    g_now = 1010;
    hvk_ShowProgress(&t, "sort", 2, 'O', 'D');
    g_now = 1013;
    hvk_ShowProgress(&t, "write", 4, 'O', 'D');
    g_now = 1020;
    hvk_ShowProgress(&t, "done", 1, 'O', 'D');
    hvk_ShowProgress(&t, "quiet", 3, 'O', 'N');  // not displayed: nothing counted
    hvk_PrintTiming(&t, 'D');
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string("startsortwritedone") +
                  "\n-----------------------------------------------------------------------\n"
                  "Sort1                             3 (sec)\n"
                  "Sort2                             0 (sec)\n"
                  "Write                             7 (sec)\n"
                  "Other(including caller's time)   10 (sec)\n"
                  "Total                            20 (sec)\n",
              out);
    EXPECT_EQ(10, t.phase[0]);
    // The first report has no Merge line; it appears once that phase holds seconds.
    t.phase[4] = 5;
    testing::internal::CaptureStdout();
    hvk_PrintTiming(&t, 'D');
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("Merge                             5 (sec)\n"));
}

TEST(HvkSort, MatchesStdSort) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 17, 1000, 5000}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int32_t> v(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // Four shapes: random, rising, falling, and x % 3, whose five values from -2 to 2
                // give many equal elements. The fixed seed repeats the same data on each run.
                int32_t x = static_cast<int32_t>(rng());
                v[static_cast<size_t>(i)] = shape == 0 ? x : shape == 1 ? i : shape == 2 ? n - i : x % 3;
            }
            std::vector<int32_t> s = v;
            hvk_SortInts(s.data(), n);
            std::vector<int32_t> want = v;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(want, s) << n << "/" << shape;

            // Negative values turn into large unsigned ones, -1 into 4294967295, so the expected
            // order is worked out anew.
            std::vector<uint32_t> u(v.begin(), v.end());
            std::vector<uint32_t> uw = u;
            std::sort(uw.begin(), uw.end());
            hvk_SortUInts(u.data(), n, 0);
            EXPECT_EQ(uw, u) << n << "/" << shape;
        }
    }
    // A null array has to be left alone even with a count of 5.
    hvk_SortInts(nullptr, 5);
}

}  // namespace
