// Search execution over a real index under a running lock service: the
// hit filters, the key order with the sort and the lookup, the retrieval
// paths, the occurrence positions, and every failure leaving no lock and no
// host block behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tvxudf_lock.h"
#include "tvxudf_props.h"
#include "tvxudf_search.h"
#include "tvxue_cache.h"

namespace {

using uetest::outcome;

std::vector<uetest::Doc> documents() {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "zeta ";
    return {{"ab", "apple kiwi"},
            {"abc", "apple apple kiwi"},
            {"d1", "apple apple apple banana"},
            {"d2", "banana cherry"},
            {"d3", "banana cherry kiwi"},
            {"d4", "banana kiwi"},
            {"d5", "banana melon"},
            {"big", many}};
}

class Search : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world = new uetest::SearchWorld(documents()); }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(world->ok());
        propBytes = world->props();
        std::memset(&props, 0, sizeof props);
        TvxError e;
        ASSERT_EQ(TvxDecodeProps(reinterpret_cast<const unsigned char*>(propBytes.data()), propBytes.size(),
                                 &props, &e.ivErrorInfo),
                  0u)
            << outcome(e.ivErrorInfo);
        props.indexName = uetest::kIndexName;
        props.databaseName = database;
        props.ccsid = 1208;
    }

    struct Result {
        uint32_t rc = 0;
        int32_t total = 0, totalToo = 0, count = 0;
        void* hits = nullptr;
        unsigned char* keys = nullptr;
        TvxPositionPair* positions = nullptr;
        std::string outcome;
        std::string sqlstate, message;  // what the host is given of a failure
        size_t elementSize = 0;
        ~Result() { TvxFreeSearchResult(hits, keys, positions); }
        std::string key(int32_t i) const {
            const auto* e = reinterpret_cast<const TvxHitMatch*>(static_cast<const unsigned char*>(hits) +
                                                                 i * elementSize);
            return std::string(reinterpret_cast<const char*>(e->keyRef), *e->lengthRef);
        }
        const TvxHitTable& table(int32_t i) const { return static_cast<const TvxHitTable*>(hits)[i]; }
        std::set<std::string> keySet() const {
            std::set<std::string> s;
            for (int32_t i = 0; i < count; ++i) s.insert(key(i));
            return s;
        }
    };

    void run(Result& r, const char* argument, int32_t firstRow, int32_t rows, int32_t mask, int32_t retrieval,
             bool table, const TvxSearchPlan* plan = nullptr, int32_t maxPositions = 0,
             bool keepStop = false) {
        TvxError e;
        const TvxSearchRequest request{.props = &props,
                                       .searchArgument = argument,
                                       .serviceName = "TEXT",
                                       .firstRow = firstRow,
                                       .numberOfRows = rows,
                                       .resultMask = mask,
                                       .retrieval = retrieval,
                                       .keepStopSearch = keepStop,
                                       .maxPositions = maxPositions,
                                       .tableLayout = table,
                                       .plan = plan};
        TvxSearchResult result{};
        r.rc = TvxDoSearch(&request, &result, &e.ivErrorInfo);
        r.total = result.totalHits;
        r.totalToo = result.totalHitsToo;
        r.count = result.count;
        r.hits = result.hits;
        r.keys = result.keyBuffer;
        r.positions = result.positionList;
        r.outcome = outcome(e.ivErrorInfo);
        if (r.rc != 0) {
            char sqlstate[HOST_SQLSTATE_SIZE + 1] = {0};
            char message[HOST_MESSAGE_SIZE] = {0};
            TvxDeliverError(&e.ivErrorInfo, sqlstate, message);
            r.sqlstate = sqlstate;
            r.message = message;
        }
        r.elementSize = TvxHitElementSize(mask, table);
    }

    static TvxSearchPlan plan(char primaryKey = 'N') {
        TvxSearchPlan p;
        std::memset(&p, 0, sizeof p);
        p.version = 'A';
        std::strcpy(p.indexName, uetest::kIndexName);
        p.primaryKey = primaryKey;
        return p;
    }

    static uetest::SearchWorld* world;
    std::string propBytes;
    char database[16] = "SAMPLE";
    TvxIndexProps props;
};
uetest::SearchWorld* Search::world = nullptr;

TEST(HitFilters, ComparisonsInactiveFiltersAndNaN) {
    struct Case {
        int32_t comparison;
        double bound;
        double value;
        int32_t expected;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {{0, 2, 2, 0}, {0, 2, 3, 4000}, {1, 2, 1, 0},        {1, 2, 2, 4000},
                                     {2, 2, 2, 0}, {2, 2, 3, 4000}, {3, 2, 3, 0},        {3, 2, 2, 4000},
                                     {4, 2, 2, 0}, {4, 2, 1, 4000}, {5, 2, 3, 0},        {5, 2, 2, 4000},
                                     {6, 2, 9, 0}, {-1, 2, 9, 0},   {0, 0.5, nan, 4000}, {5, 0.5, nan, 0}};
    for (const Case& c : cases) {
        const TvxPlanScoreFilter score{1, {}, c.comparison, c.bound};
        EXPECT_EQ(TvxFilterScore(&score, c.value), c.expected) << c.comparison << " " << c.value;
        if (std::isnan(c.value)) continue;
        const TvxPlanCountFilter count{1, {}, c.comparison, static_cast<int32_t>(c.bound)};
        EXPECT_EQ(TvxFilterMatches(&count, static_cast<int32_t>(c.value)), c.expected) << c.comparison;
        const TvxPlanCountFilter off{0, {}, c.comparison, static_cast<int32_t>(c.bound) + 100};
        EXPECT_EQ(TvxFilterMatches(&off, static_cast<int32_t>(c.value)), 0);
    }
    EXPECT_EQ(TvxFilterHit(nullptr, 0, 0.0), 0);
    TvxSearchPlan p{};
    p.scoreUpper = {1, {}, 2, 0.5};  // only the last filter is on
    EXPECT_EQ(TvxFilterHit(&p, 7, 0.4), 0);
    EXPECT_EQ(TvxFilterHit(&p, 7, 0.6), 4000);
    p.matchLower = {1, {}, 4, 8};
    EXPECT_EQ(TvxFilterHit(&p, 7, 0.4), 4000);
}

// Sorts and looks up keys over hand-made elements: prefixes, equal bytes of
// other lengths, bytes above 0x7F, many keys.
TEST(HitOrder, SortAndLookupFollowTheKeyOrder) {
    std::mt19937 random(67);
    std::vector<std::string> keys = {
        "ab", "abc", "a", "", "b", std::string("\xFF", 1), std::string("a\0", 2)};
    for (int i = 0; i < 3000; ++i) {
        std::string k;
        for (int n = static_cast<int>(random() % 6); n > 0; --n) k += static_cast<char>('a' + random() % 3);
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::string> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<uint16_t> lengths(shuffled.size());
    std::vector<TvxHitCount> hits(shuffled.size());
    for (size_t i = 0; i < shuffled.size(); ++i) {
        lengths[i] = static_cast<uint16_t>(shuffled[i].size());
        hits[i] = {&lengths[i], reinterpret_cast<unsigned char*>(shuffled[i].data()),
                   static_cast<int32_t>(i)};
    }
    TvxError e;
    ASSERT_EQ(TvxQsort(hits.data(), static_cast<int32_t>(hits.size()), sizeof(TvxHitCount), &e.ivErrorInfo),
              0u);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(std::string(reinterpret_cast<char*>(hits[i].keyRef), *hits[i].lengthRef), keys[i]) << i;
        // Each element kept its own value through the moves.
        EXPECT_EQ(shuffled[static_cast<size_t>(hits[i].matches)], keys[i]);
    }
    for (const std::string& k : {std::string("ab"), std::string("abc"), std::string("a"), std::string(""),
                                 std::string("\xFF", 1), std::string("a\0", 2)}) {
        uetest::Binary key(k);
        auto* found = static_cast<TvxHitCount*>(
            TvxBsearch(key.get(), hits.data(), static_cast<int32_t>(hits.size()), sizeof(TvxHitCount)));
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(found->keyRef), *found->lengthRef), k);
    }
    for (const std::string& k : {std::string("abd"), std::string("ccccccc"), std::string("\xFF\xFF", 2)}) {
        uetest::Binary key(k);
        EXPECT_EQ(TvxBsearch(key.get(), hits.data(), static_cast<int32_t>(hits.size()), sizeof(TvxHitCount)),
                  nullptr)
            << k;
    }
    uetest::Binary any("ab");
    EXPECT_EQ(TvxBsearch(any.get(), hits.data(), 0, sizeof(TvxHitCount)), nullptr);
}

// The key order is the bytes' unsigned order, then the shorter key first,
// wherever in a key the first difference lies (in or past its first eight
// bytes, in a byte above 0x7F, at a zero byte).
TEST(HitOrder, KeysCompareByTheirUnsignedBytesAtEveryPosition) {
    std::mt19937 random(71);
    const unsigned char alphabet[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    std::vector<std::string> keys;
    for (int i = 0; i < 400; ++i) {
        std::string k;
        for (int n = static_cast<int>(random() % 21); n > 0; --n)
            k += static_cast<char>(alphabet[random() % sizeof alphabet]);
        keys.push_back(k);
        // A twin differing in one byte only, and its prefix.
        if (!k.empty()) {
            std::string twin = k;
            twin[random() % twin.size()] = static_cast<char>(alphabet[random() % sizeof alphabet]);
            keys.push_back(twin);
            keys.push_back(k.substr(0, random() % k.size()));
        }
    }
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const std::string& x : keys)
        for (size_t j = 0; j < keys.size(); j += 7) {
            const std::string& y = keys[j];
            const int got = TvxCompareKeys(
                reinterpret_cast<const unsigned char*>(x.data()), static_cast<uint16_t>(x.size()),
                reinterpret_cast<const unsigned char*>(y.data()), static_cast<uint16_t>(y.size()));
            ASSERT_EQ(sign(got), sign(x.compare(y)))
                << testing::PrintToString(x) << " " << testing::PrintToString(y);
        }
}

// Look-ups from a finger find what a whole search finds, whatever the order
// of the keys: ascending with misses between the hits (rows in key order),
// descending, at random, repeated, past the last hit.
TEST(HitOrder, LookupsFromAFingerFindWhatASearchFinds) {
    std::vector<std::string> keys;
    for (int i = 0; i < 500; i += 3) keys.push_back(std::to_string(100000 + i));
    std::vector<uint16_t> lengths(keys.size());
    std::vector<TvxHitCount> hits(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        lengths[i] = static_cast<uint16_t>(keys[i].size());
        hits[i] = {&lengths[i], reinterpret_cast<unsigned char*>(keys[i].data()), static_cast<int32_t>(i)};
    }
    const int32_t count = static_cast<int32_t>(hits.size());
    std::vector<std::string> ascending;
    for (int i = -5; i < 520; ++i) ascending.push_back(std::to_string(100000 + i));
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::string> shuffled = ascending;
    std::mt19937 random(71);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<std::string> jumps = {"100300", "100300", "100003", "100498",
                                      "100499", "200000", "100000", ""};
    for (const auto* order : {&ascending, &descending, &shuffled, &jumps}) {
        int32_t finger = 0;
        int found = 0;
        for (const std::string& k : *order) {
            uetest::Binary key(k);
            void* expected = TvxBsearch(key.get(), hits.data(), count, sizeof(TvxHitCount));
            EXPECT_EQ(TvxFindHit(key.get(), hits.data(), count, sizeof(TvxHitCount), &finger), expected) << k;
            ASSERT_GE(finger, 0);
            ASSERT_LE(finger, count);
            if (expected != nullptr) ++found;
        }
        if (order != &jumps) {
            EXPECT_EQ(found, count);
        }
    }
    int32_t finger = 0;
    uetest::Binary any("100000");
    EXPECT_EQ(TvxFindHit(any.get(), hits.data(), 0, sizeof(TvxHitCount), &finger), nullptr);
    EXPECT_EQ(TvxFindHit(nullptr, hits.data(), count, sizeof(TvxHitCount), &finger), nullptr);
}

TEST_F(Search, BulkAndRankedHitsWithTheirKeysCountsAndScores) {
    Result bulk;
    run(bulk, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
    ASSERT_EQ(bulk.rc, 0u) << bulk.outcome;
    EXPECT_EQ(bulk.total, 3);
    EXPECT_EQ(bulk.totalToo, 3);
    ASSERT_EQ(bulk.count, 3);
    // Sorted by key, the shorter of two prefix keys first.
    EXPECT_EQ((std::vector<std::string>{bulk.key(0), bulk.key(1), bulk.key(2)}),
              (std::vector<std::string>{"ab", "abc", "d1"}));

    Result counts;
    run(counts, "\"apple\"", 0, 0, kTvxMaskCount, 1, false);
    ASSERT_EQ(counts.rc, 0u) << counts.outcome;
    ASSERT_EQ(counts.count, 3);
    const auto* c = static_cast<const TvxHitCount*>(counts.hits);
    EXPECT_EQ((std::vector<int32_t>{c[0].matches, c[1].matches, c[2].matches}),
              (std::vector<int32_t>{1, 2, 3}));

    Result scores;
    run(scores, "\"apple\"", 0, 0, kTvxMaskScore, 1, false);
    ASSERT_EQ(scores.count, 3);
    const auto* s = static_cast<const TvxHitScore*>(scores.hits);
    EXPECT_GT(s[0].score, 0.0);
    EXPECT_LT(s[0].score, s[2].score);  // one occurrence scores below three

    Result none;
    run(none, "\"nosuchword\"", 0, 0, kTvxMaskMatch, 0, false);
    ASSERT_EQ(none.rc, 0u) << none.outcome;
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.hits, nullptr);
    EXPECT_EQ(none.keys, nullptr);
}

TEST_F(Search, FirstRowAndRowCounts) {
    struct Case {
        int32_t firstRow, rows, retrieval;
        bool keepStop;
        int32_t count;
        int32_t total; /* ranked with rank entries: the engine ranks that many */
    };
    // A total that is asked for (the stop value kept) counts every hit on
    // both roads, although the ranked one ranks only the rows asked for.
    const std::vector<Case> cases = {{5, 0, 0, false, 0, 5}, {10, 0, 1, false, 0, 5}, {2, 0, 0, false, 3, 5},
                                     {1, 2, 1, false, 2, 3}, {1, 2, 0, true, 2, 5},   {0, 0, 1, false, 5, 5},
                                     {4, 9, 1, false, 1, 5}, {1, 2, 1, true, 2, 5},   {0, 2, 1, true, 2, 5},
                                     {0, 5, 1, true, 5, 5},  {4, 9, 1, true, 1, 5}};
    for (const Case& c : cases) {
        Result r;
        run(r, "\"banana\"", c.firstRow, c.rows, kTvxMaskCount, c.retrieval, false, nullptr, 0, c.keepStop);
        ASSERT_EQ(r.rc, 0u) << r.outcome;
        EXPECT_EQ(r.count, c.count) << c.firstRow << "," << c.rows << "," << c.retrieval;
        EXPECT_EQ(r.total, c.total);
        if (c.count == 0) {
            EXPECT_EQ(r.hits, nullptr);
        }
    }
    EXPECT_EQ(world->locksHeld(), 0u);
}

// Filters with the table layout and a plan, on hits read document by
// document and on hits from rank entries alike; nothing without the table
// layout.
TEST_F(Search, PlanFiltersApplyToEveryRankedHit) {
    TvxSearchPlan p = plan();
    p.matchLower = {1, {}, 4, 2};  // at least two matches
    for (int32_t rows : {0, 3}) {
        Result r;
        run(r, "\"apple\"", 0, rows, kTvxMaskCount | kTvxMaskScore, 1, true, &p);
        ASSERT_EQ(r.rc, 0u) << r.outcome;
        EXPECT_EQ(r.total, 3);
        EXPECT_EQ(r.keySet(), (std::set<std::string>{"abc", "d1"})) << "rows " << rows;
        for (int32_t i = 0; i < r.count; ++i) EXPECT_GE(r.table(i).matches, 2);
    }
    Result unfiltered;
    run(unfiltered, "\"apple\"", 0, 0, kTvxMaskCount, 1, false, &p);
    EXPECT_EQ(unfiltered.count, 3);
    // Every hit filtered: success with no arrays.
    p.matchLower = {1, {}, 3, 100};
    Result empty;
    run(empty, "\"apple\"", 0, 0, kTvxMaskCount, 1, true, &p);
    ASSERT_EQ(empty.rc, 0u) << empty.outcome;
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.hits, nullptr);
}

// Bulk retrieval reads document numbers alone: with the table layout and
// positions asked for, no hit points to a pair and there is no list.
TEST_F(Search, BulkHitsOfTheTableLayoutHaveNoPositions) {
    Result r;
    run(r, "\"apple\" | \"banana\"", 0, 0, kTvxMaskKey | kTvxMaskPositions, 0, true);
    ASSERT_EQ(r.rc, 0u) << r.outcome;
    ASSERT_EQ(r.count, 7);
    EXPECT_EQ(r.positions, nullptr);
    for (int32_t i = 0; i < r.count; ++i) EXPECT_EQ(r.table(i).pair, nullptr) << r.key(i);
}

TEST_F(Search, OccurrencePositionsAreCappedAndStayWithTheirHit) {
    Result big;
    run(big, "\"zeta\"", 0, 0, kTvxMaskCount | kTvxMaskPositions, 1, true);
    ASSERT_EQ(big.rc, 0u) << big.outcome;
    ASSERT_EQ(big.count, 1);
    EXPECT_EQ(big.table(0).matches, 2000);
    ASSERT_NE(big.positions, nullptr);
    EXPECT_EQ(big.positions[0].positionCount, 1255);
    EXPECT_EQ(big.positions[1].positions, nullptr);  // the end of the list
    EXPECT_EQ(big.table(0).pair, &big.positions[0]);

    Result capped;
    run(capped, "\"zeta\"", 0, 0, kTvxMaskCount | kTvxMaskPositions, 1, true, nullptr, 7);
    ASSERT_EQ(capped.count, 1);
    EXPECT_EQ(capped.positions[0].positionCount, 7);

    // Keys pushed down: the hits are sorted, and each keeps its own pair,
    // read document by document (no row count) or from rank entries.
    const TvxSearchPlan p = plan('Y');
    for (int32_t rows : {0, 5}) {
        Result sorted;
        run(sorted, "\"apple\" | \"kiwi\"", 0, rows, kTvxMaskKey | kTvxMaskCount | kTvxMaskPositions, 1, true,
            &p);
        ASSERT_EQ(sorted.rc, 0u) << sorted.outcome;
        ASSERT_EQ(sorted.count, 5);
        const std::map<std::string, int32_t> expected = {
            {"ab", 2}, {"abc", 3}, {"d1", 3}, {"d3", 1}, {"d4", 1}};
        for (int32_t i = 0; i < sorted.count; ++i) {
            const TvxHitTable& h = sorted.table(i);
            if (i > 0) {
                EXPECT_LT(sorted.key(i - 1), sorted.key(i));
            }
            EXPECT_EQ(h.matches, expected.at(sorted.key(i))) << sorted.key(i);
            ASSERT_NE(h.pair, nullptr);
            EXPECT_EQ(h.pair->positionCount, h.matches) << sorted.key(i);
            // The entries are the hit's own document's occurrences.
            int32_t docno = 0;
            std::memcpy(&docno, h.pair->positions, sizeof docno);
            for (int32_t k = 1; k < h.pair->positionCount; ++k) {
                int32_t other = 0;
                std::memcpy(&other, h.pair->positions + 16 * k, sizeof other);
                EXPECT_EQ(other, docno);
            }
        }
    }
}

TEST_F(Search, AnArgumentOnlyTheAlternateSyntaxAcceptsLeavesNoError) {
    Result r;
    run(r, "FUZZY FORM OF 80 \"apple\"", 0, 0, kTvxMaskMatch, 0, false);
    ASSERT_EQ(r.rc, 0u) << r.outcome;
    EXPECT_EQ(r.outcome, "");
    EXPECT_EQ(r.total, 3);
}

// The empty-result plan takes the index lock but opens no index: with an
// exclusive lock held it fails on the lock, without it succeeds on an index
// directory that does not exist.
TEST_F(Search, EmptyResultPlanLocksButOpensNothing) {
    TvxSearchPlan p = plan();
    p.emptyResult = 1;
    std::strcpy(p.condition, "\"a\"");  // compiled: no compile opens the index either
    std::strcpy(props.indexDirectory, "/nonexistent/NODE0000");
    Result r;
    run(r, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false, &p);
    ASSERT_EQ(r.rc, 0u) << r.outcome;
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.hits, nullptr);

    uetest::SearchWorld::Held x;
    ASSERT_TRUE(world->hold(TVXLM_LOCK_X, &x));
    Result locked;
    run(locked, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false, &p);
    EXPECT_EQ(locked.rc, 1u);
    EXPECT_EQ(locked.outcome.substr(locked.outcome.find('/')), "/2");
    ASSERT_TRUE(world->release(&x));
    EXPECT_EQ(world->locksHeld(), 0u);
}

// A search that gives up on its shared lock after the lock service's
// waits says which lock and after how long, beside the lock service's
// refusal, which stays the current error (its SQLSTATE, its reason).
TEST_F(Search, ASearchThatGivesUpOnItsLockNamesTheLockAndTheWait) {
    uetest::SearchWorld::Held x;
    ASSERT_TRUE(world->hold(TVXLM_LOCK_X, &x));
    Result r;
    run(r, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
    ASSERT_TRUE(world->release(&x));
    EXPECT_EQ(r.rc, 1u);
    EXPECT_EQ(r.outcome, "116/2");
    EXPECT_EQ(r.sqlstate, "38716");
    EXPECT_EQ(r.message.find("TVX0116E"), 0u) << r.message;
    const std::string given = std::string(
                                  "\nTVX0315E The search gave up waiting for the S lock of the text index "
                                  "with the identifier \"") +
                              uetest::kIndexName + "\" after ";
    const size_t at = r.message.find(given);
    ASSERT_NE(at, std::string::npos) << r.message;
    const std::string rest = r.message.substr(at + given.size());
    const size_t digits = rest.find_first_not_of("0123456789");
    EXPECT_GT(digits, 0u) << rest;
    EXPECT_EQ(rest.substr(digits), " ms.") << rest;
    EXPECT_EQ(world->locksHeld(), 0u);
}

TEST_F(Search, AnUpdateLockDoesNotStopASearch) {
    uetest::SearchWorld::Held u;
    ASSERT_TRUE(world->hold(TVXLM_LOCK_U, &u));
    Result r;
    run(r, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
    EXPECT_EQ(r.rc, 0u) << r.outcome;
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(world->locksHeld(), 1u);  // the search's own lock is gone
    ASSERT_TRUE(world->release(&u));
}

// Every failure, from the argument, the index or memory running short at
// each allocation in turn, returns 1 with an error and leaves no lock and
// no host block.
// An instance without a lock service: the search fails at the lock and a
// failed attach gives back everything it took.
TEST_F(Search, NoLockServiceLeavesNothingBehind) {
    props.instanceName = "TVXNOSVC";
    for (int i = 0; i < 20; ++i) {
        Result r;
        run(r, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
        ASSERT_EQ(r.rc, 1u);
    }
    const size_t before = uetest::heapInUse();
    for (int i = 0; i < 400; ++i) {
        Result r;
        run(r, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
        ASSERT_EQ(r.rc, 1u);
        ASSERT_EQ(r.hits, nullptr);
    }
    const size_t after = uetest::heapInUse();
    EXPECT_LT(after, before + 16384) << after - before << " bytes more after 400 searches";
}

// The process keeps one lock-service attachment over many searches (no
// file, mapping or memory per search), and sees its service stop and start
// again: a search after the stop fails at the attach as with no service; after
// the restart it runs, its lock in the new service's table, where another
// process's exclusive lock blocks it.
TEST_F(Search, TheKeptLockServiceAttachmentFollowsAStopAndARestart) {
    auto descriptors = [] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
        return n;
    };
    auto search = [&] {
        Result r;
        run(r, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
        return r.rc == 0 ? std::to_string(r.count) : r.outcome.substr(r.outcome.find('/'));
    };
    for (int i = 0; i < 200; ++i) ASSERT_EQ(search(), "3") << i;
    const size_t files = descriptors();
    const size_t heap = uetest::heapInUse();
    for (int i = 0; i < 400; ++i) ASSERT_EQ(search(), "3") << i;
    EXPECT_EQ(descriptors(), files);
    EXPECT_LT(uetest::heapInUse(), heap + 16384);
    EXPECT_EQ(world->locksHeld(), 0u);

    void* stopper = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(TvxGetLockingService(world->instance(), "TEXT", &stopper, &e), TVXLM_RC_OK);
    ASSERT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{0}, &stopper, &e), TVXLM_RC_OK) << e.reasonCode;
    TvxDiscardLockingService(&stopper, &e);
    EXPECT_EQ(search(), "/1");
    EXPECT_EQ(search(), "/1");
    EXPECT_EQ(TvxReleaseKeptLockingService(), 0u) << "nothing kept without a service";

    const tvxtest::ScratchDir dir{"tvxuekept"};
    const std::string config = dir.file("xdqextlm.cfg");
    std::ofstream(config) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"\r\n"
                             "          XWAIT=\"1\" XATTEMPT=\"2\"/>\r\n";
    void* starter = nullptr;
    ASSERT_EQ(TvxStartLockingService(world->instance(), "TEXT", config.c_str(), &starter, &e), TVXLM_RC_OK)
        << e.reasonCode;
    TvxDiscardLockingService(&starter, &e);
    EXPECT_EQ(search(), "3");
    uetest::SearchWorld::Held x;
    ASSERT_TRUE(world->hold(TVXLM_LOCK_X, &x));
    EXPECT_EQ(search(), "/2");
    ASSERT_TRUE(world->release(&x));
    EXPECT_EQ(search(), "3");
    EXPECT_EQ(world->locksHeld(), 0u);
    EXPECT_EQ(TvxReleaseKeptLockingService(), 1u);
    EXPECT_EQ(TvxReleaseKeptLockingService(), 0u);
    EXPECT_EQ(search(), "3");
}

TEST_F(Search, FailuresReleaseEverything) {
    struct Case {
        const char* argument;
        int32_t retrieval;
        const char* indexDirectory;
        const char* outcome;
    };
    const std::vector<Case> cases = {{"\"apple\" & & \"kiwi\"", 0, nullptr, "157/2"},
                                     {"\"apple\"", 5, nullptr, "103/25"},
                                     {"\"apple\"", 0, "/nonexistent/NODE0000", "198/"}};
    for (const Case& c : cases) {
        const int64_t before = hostMemBlocksInUse();
        SetUp();
        if (c.indexDirectory != nullptr) std::strcpy(props.indexDirectory, c.indexDirectory);
        Result r;
        run(r, c.argument, 0, 0, kTvxMaskMatch, c.retrieval, false);
        EXPECT_EQ(r.rc, 1u) << c.argument;
        EXPECT_EQ(r.outcome.substr(0, std::strlen(c.outcome)), c.outcome) << r.outcome;
        EXPECT_EQ(r.hits, nullptr);
        EXPECT_EQ(world->locksHeld(), 0u);
        EXPECT_EQ(hostMemBlocksInUse(), before) << c.argument;
    }
    int failures = 0;
    for (int64_t n = 0; n < 400; ++n) {
        const int64_t before = hostMemBlocksInUse();
        Result r;
        hostMemSetFailAfter(n);
        run(r, "\"apple\" | \"zeta\"", 0, 0, kTvxMaskCount | kTvxMaskPositions, 1, true);
        hostMemSetFailAfter(-1);
        EXPECT_EQ(world->locksHeld(), 0u) << n;
        if (r.rc == 0) {
            EXPECT_EQ(r.count, 4);
            break;
        }
        ++failures;
        EXPECT_NE(r.outcome, "") << n;
        EXPECT_EQ(r.hits, nullptr);
        EXPECT_EQ(hostMemBlocksInUse(), before) << "after failing allocation " << n;
    }
    EXPECT_GT(failures, 3);
}

// A partition on which a drop began is searched by no one, a process's kept
// handles included, until the marker goes: the index's files may be half
// gone. The refusal names DROP INDEX and the index, and leaves nothing held.
TEST_F(Search, APartitionWhoseDropBeganIsNeverSearched) {
    Result before;
    run(before, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
    ASSERT_EQ(before.rc, 0u) << before.outcome;
    const std::string marker = std::string(props.indexDirectory) + "/" + uetest::kIndexName + ".drop";
    std::ofstream{marker};
    for (int32_t retrieval : {0, 1}) {
        const int64_t blocks = hostMemBlocksInUse();
        Result r;
        run(r, "\"apple\"", 0, 0, kTvxMaskMatch, retrieval, false);
        EXPECT_EQ(r.rc, 1u);
        EXPECT_EQ(r.outcome, "313/47");
        EXPECT_NE(r.message.find("TVX0313E"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(uetest::kIndexName), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("DROP INDEX"), std::string::npos) << r.message;
        EXPECT_EQ(r.hits, nullptr);
        EXPECT_EQ(world->locksHeld(), 0u);
        EXPECT_EQ(hostMemBlocksInUse(), blocks);
    }
    std::filesystem::remove(marker);
    Result after;
    run(after, "\"apple\"", 0, 0, kTvxMaskMatch, 0, false);
    ASSERT_EQ(after.rc, 0u) << after.outcome;
    EXPECT_EQ(after.keySet(), before.keySet());
}

// A search whose working memory would pass the limit of the server's
// setting fails with its own error and SQLSTATE 54000, leaving nothing
// behind; with the default (256 MB), a larger limit or 0 (none) the same
// search answers. The setting is read at each search.
TEST_F(Search, TheWorkingMemoryLimitEndsASearchThatWouldPassIt) {
    std::string wide;
    for (int i = 0; i < 20; ++i) wide += std::string(i > 0 ? " | " : "") + "\"zeta\" & \"zeta\"";
    const int64_t before = hostMemBlocksInUse();
    uetest::TestServer& server = uetest::TestServer::get();
    for (const auto& [kb, shown] : {std::pair<int64_t, const char*>{1024, "1MB"}, {1536, "1536kB"}}) {
        server.searchMemoryKb = kb;
        Result r;
        run(r, wide.c_str(), 0, 0, kTvxMaskMatch, 0, false);
        EXPECT_EQ(r.rc, 1u);
        EXPECT_EQ(r.outcome, "360/47");
        EXPECT_EQ(r.hits, nullptr);
        EXPECT_EQ(r.sqlstate, "54000");
        EXPECT_NE(r.message.find("TVX0360E"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(std::string("limit of ") + shown + " (xdqhost.search_work_mem)"),
                  std::string::npos)
            << r.message;
    }
    EXPECT_EQ(world->locksHeld(), 0u);
    EXPECT_EQ(hostMemBlocksInUse(), before);
    for (const int64_t kb : {int64_t{HOST_SEARCH_MEMORY_DEFAULT_KB}, int64_t{1} << 30, int64_t{0}}) {
        SCOPED_TRACE(kb);
        server.searchMemoryKb = kb;
        Result r;
        run(r, wide.c_str(), 0, 0, kTvxMaskMatch, 0, false);
        EXPECT_EQ(r.rc, 0u) << r.outcome;
        EXPECT_EQ(r.count, 1);
    }
    server.searchMemoryKb = HOST_SEARCH_MEMORY_DEFAULT_KB;
    EXPECT_EQ(TvxSearchMemoryLimit(), uint64_t{256} << 20);
}

// Masked terms over Polish text on the whole road: the compiler's masks, the
// index library's documents and the engine's vocabulary. A masked word finds
// every document its completions find, whatever letter the mask stands for;
// masks alone stand for words, never for their own characters.
class MaskedSearch : public Search {
protected:
    static void SetUpTestSuite() {
        world = new uetest::SearchWorld({{"w1", "ustawić coś"},
                                         {"w2", "licencję mam"},
                                         {"w3", "ustawienia"},
                                         {"w4", "licencja"},
                                         {"w5", "a b"},
                                         {"w6", "100% x_y"}});
    }
};

TEST_F(MaskedSearch, MaskedWordsFindEveryCompletion) {
    const std::set<std::string> words = {"w1", "w2", "w3", "w4", "w5", "w6"};
    const struct {
        const char* argument;
        std::set<std::string> keys;
    } cases[] = {
        {"\"ustaw%\"", {"w1", "w3"}},
        {"\"ustawi%\"", {"w1", "w3"}},
        {"\"ustawi_\"", {"w1"}},
        {"\"licencj%\"", {"w2", "w4"}},
        {"\"licencj_\"", {"w2", "w4"}},
        {"\"licencję\"", {"w2"}},
        {"\"%ję\"", {"w2"}},
        {"\"%\"", words},
        {"\"%%%\"", words},
        {"\"_\"", {"w5", "w6"}},
    };
    for (const auto& c : cases) {
        Result r;
        run(r, c.argument, 0, 0, kTvxMaskMatch, 0, false);
        ASSERT_EQ(r.rc, 0u) << c.argument << " " << r.outcome;
        EXPECT_EQ(r.keySet(), c.keys) << c.argument;
    }
    // Every word of the index is more than three: the expansion limit holds
    // "%" as it holds any mask.
    Result limited;
    run(limited, "EXPANSION LIMIT 3 \"%\"", 0, 0, kTvxMaskMatch, 0, false);
    EXPECT_EQ(limited.rc, 1u);
    EXPECT_EQ(limited.outcome.substr(0, 4), "309/") << limited.outcome;
}

}  // namespace

// Every ask of the cancel test can stop the search (before the lock, after
// the compile, in the engine, in the count of every hit behind a kept rank
// count, before the sort): each stop is error 360 with nothing left behind,
// and the next search finds what a search finds.
TEST_F(Search, ACancelAtAnyStepReleasesEverything) {
    uetest::TestServer& server = uetest::TestServer::get();
    const struct {
        int32_t retrieval;
        int32_t rows;
        bool keepStop;
        std::set<std::string> where;
    } roads[] = {
        {0, 0, false, {"360/40", "360/41", "360/42", "360/45"}},
        {1, 0, false, {"360/40", "360/41", "360/42", "360/45"}},
        {1, 1, true, {"360/40", "360/41", "360/42", "360/45", "360/46"}},
    };
    for (const auto& road : roads) {
        const int32_t retrieval = road.retrieval;
        const int32_t mask = retrieval == 1 ? kTvxMaskCount | kTvxMaskPositions : kTvxMaskMatch;
        const auto search = [&](Result& r) {
            run(r, "\"apple\" | \"zeta\"", 0, road.rows, mask, retrieval, true, nullptr, 0, road.keepStop);
        };
        server.reset();
        Result plain;
        search(plain);
        ASSERT_EQ(plain.rc, 0u) << plain.outcome;
        const int32_t asks = server.cancelAsks;
        EXPECT_GE(asks, 4);  // before the lock, after the compile, a word in the engine, before the sort
        std::set<std::string> where;
        for (int32_t at = 1; at <= asks; ++at) {
            const int64_t before = hostMemBlocksInUse();
            server.reset();
            server.cancelAt = at;
            Result r;
            search(r);
            EXPECT_EQ(r.rc, 1u) << at;
            EXPECT_EQ(r.outcome.substr(0, 4), "360/") << at;
            where.insert(r.outcome);
            EXPECT_EQ(r.hits, nullptr);
            EXPECT_EQ(world->locksHeld(), 0u) << at;
            EXPECT_EQ(hostMemBlocksInUse(), before) << "after a cancel at ask " << at;
        }
        EXPECT_EQ(where, road.where) << retrieval << " " << road.rows;
        server.reset();
        Result again;
        search(again);
        EXPECT_EQ(again.rc, 0u) << again.outcome;
        EXPECT_EQ(again.keySet(), plain.keySet());
    }
}
