// The term sorter: order of occurrences, the memory run alone, runs forced
// to spill many times (sorted output, log in input order, offsets checked),
// a tampered offset, the size limit and the work files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <tuple>

#include "cnet_fixture.h"
#include "cnet_seams.h"
#include "cnet_sorter.h"

namespace {

// One term occurrence. The id is its place in the input, which lets the tests check both the order
// of equal terms and the order of the log.
struct Occ {
    int32_t id;
    std::string term;
    uint8_t strength;
};

class Sorter : public CnetScratch {
protected:
    // Runs after failed tests too, so work files and limits do not reach the next test. The limits
    // must be dropped here because the seams point to a member of this fixture.
    void TearDown() override {
        cnet_SorterRemove(&s, nullptr);
        cnet_SetSeams(nullptr);
        CnetScratch::TearDown();
    }
    // Call before write(), so that the sorter works under these limits from the start.
    void limit(int32_t records, int32_t maxRecords, int32_t bytes, int32_t maxBytes) {
        limits = {records, maxRecords, bytes, maxBytes};
        CnetSeams seams{nullptr, nullptr, &limits, nullptr};
        cnet_SetSeams(&seams);
    }
    // Every occurrence gets the same relation, {3, 1}, which read() checks on the way back. An
    // ASSERT here leaves only this helper, not the calling test.
    void write(const std::vector<Occ>& occs) {
        ASSERT_TRUE(cnet_SorterInit(&s, "thes", dir.c_str()));
        cnet_SorterOpen(&s, 'W', &st);
        for (const Occ& o : occs)
            cnet_SorterAdd(&s, o.id, reinterpret_cast<const uint8_t*>(o.term.data()),
                           static_cast<int32_t>(o.term.size()), o.strength, {3, 1}, &st);
        cnet_SorterClose(&s, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // Mode 'S' reads in sorted order, any other mode the log. Errors stay in st for the caller,
    // which may get the occurrences read before the failure.
    std::vector<Occ> read(char mode) {
        cnet_SorterOpen(&s, mode, &st);
        std::vector<Occ> out;
        for (;;) {
            Occ o{};
            uint8_t term[CNET_TERM_MAX];
            int32_t len = 0;
            HvkCNETRelation rel{};
            if (mode == 'S')
                cnet_SorterNextSorted(&s, &o.id, term, &len, &o.strength, &rel, &st);
            else
                cnet_SorterNextLogged(&s, &o.id, term, &len, &o.strength, &rel, &st);
            // A length of 0 marks the end of the data. The error check is needed as well, since a
            // failed read may not deliver a usable occurrence.
            if (len == 0 || cnet_HasError(&st)) break;
            EXPECT_EQ(3, rel.kind);
            o.term.assign(reinterpret_cast<char*>(term), static_cast<size_t>(len));
            out.push_back(o);
        }
        cnet_SorterClose(&s, &st);
        return out;
    }
    // The expected order: by term, then by id. std::string compares bytes as unsigned values and
    // puts a prefix first, so "ab" comes before "abc" and "abc" before "a\xff".
    static std::vector<Occ> sorted(std::vector<Occ> v) {
        std::sort(v.begin(), v.end(),
                  [](const Occ& a, const Occ& b) { return std::tie(a.term, a.id) < std::tie(b.term, b.id); });
        return v;
    }
    // Leaves out the strength, which the tests check on single entries.
    static std::vector<std::pair<int32_t, std::string>> keys(const std::vector<Occ>& v) {
        std::vector<std::pair<int32_t, std::string>> k;
        for (const Occ& o : v) k.push_back({o.id, o.term});
        return k;
    }

    HvkCNETSorter s{};
    CnetSorterLimits limits{};
};

TEST_F(Sorter, MemoryRunAlone) {
    // Covers a repeated term (ids 1 and 3), a prefix of another term, and a byte above 0x7f, which
    // would sort before "abc" if bytes were compared as signed.
    const std::vector<Occ> occs = {{0, "abc", 1}, {1, "ab", 2}, {2, "b", 3}, {3, "ab", 4}, {4, "a\xff", 5}};
    write(occs);
    EXPECT_EQ(0u, s.flushes);
    // Nothing reached the files of the two sort pairs, so the sorted read below is served from
    // memory.
    EXPECT_EQ(0, s.pair[0].rec.written);
    EXPECT_EQ(0, s.pair[1].rec.written);
    const std::vector<Occ> got = read('S');
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{
                  {1, "ab"}, {3, "ab"}, {0, "abc"}, {4, "a\xff"}, {2, "b"}}),
              keys(got));
    // The first sorted entry is id 1, and its strength 2 shows that the payload moved along with
    // the term.
    EXPECT_EQ(2, got[0].strength);
    EXPECT_EQ(keys(occs), keys(read('R')));
}

TEST_F(Sorter, SpilledRunsStaySorted) {
    limit(4, 16, 64, 256);
    // The fixed seed gives the same terms on each run.
    std::mt19937 rng(7);
    std::vector<Occ> occs;
    for (int32_t i = 0; i < 3000; ++i) {
        // One to twelve letters out of three make many duplicates, so the order by id among equal
        // terms is tested across runs.
        std::string t(1 + rng() % 12, 'a');
        for (char& c : t) c = static_cast<char>('a' + rng() % 3);
        occs.push_back({i, t, static_cast<uint8_t>(1 + i % 100)});
    }
    write(occs);
    // With no more than 16 records in memory, 3000 occurrences need at least 187 flushes.
    EXPECT_GT(s.flushes, 100u);
    const std::vector<Occ> got = read('S');
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(keys(sorted(occs)), keys(got));
    const std::vector<Occ> logged = read('R');
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(keys(occs), keys(logged));
    EXPECT_EQ(occs[2999].strength, logged[2999].strength);
    for (const CnetSortPair& p : s.pair) {
        for (const CnetSortFile* f : {&p.rec, &p.data}) {
            struct stat sb;
            // A file of a pair may not exist at this point; the mode is checked for those that do,
            // and must give access to the owner alone.
            if (stat(f->path, &sb) == 0) {
                EXPECT_EQ(0600u, sb.st_mode & 0777) << f->path;
            }
        }
    }
    // Removal is checked here with a status; TearDown calls it once more, so a second removal has
    // to be harmless.
    cnet_SorterRemove(&s, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(Sorter, TamperedOffsetIsRefused) {
    limit(2, 2, 64, 64);
    std::vector<Occ> occs;
    for (int32_t i = 0; i < 10; ++i)
        occs.push_back({i, std::string(1 + i % 3, static_cast<char>('z' - i)), 9});
    write(occs);
    ASSERT_GT(s.flushes, 0u);
    {
        // Overwrites bytes 20 to 23 of the first record file with 999, far beyond the few bytes of
        // term data written here. The inner scope closes the stream, so the change is on disk
        // before read() opens the file.
        std::fstream f(s.pair[0].rec.path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(16 + 4);
        const int32_t wrong = 999;
        f.write(reinterpret_cast<const char*>(&wrong), 4);
    }
    read('S');
    EXPECT_EQ(501, st.retcode);
    EXPECT_EQ(4301, st.errcode);
    EXPECT_STREQ(s.pair[0].rec.path, st.errfname1);
}

TEST_F(Sorter, WorkFilesStopBeforeTheOffsetLimit) {
    ASSERT_TRUE(cnet_SorterInit(&s, "thes", dir.c_str()));
    cnet_SorterOpen(&s, 'W', &st);
    // Moves the position by hand instead of writing two gigabytes. Three more bytes would end at
    // 0x80000001, past the largest signed 32-bit offset, so the add must fail and name the file
    // concerned.
    s.pair[2].data.pos = INT64_C(0x7ffffffe);
    cnet_SorterAdd(&s, 0, reinterpret_cast<const uint8_t*>("abc"), 3, 100, {255, 0}, &st);
    EXPECT_EQ(512, st.retcode);
    EXPECT_EQ(4352, st.errcode);
    EXPECT_EQ(path("thes.$21"), st.errfname1);
}

}  // namespace
