// Term search over an item index made with the engine's creation calls,
// the two term forms, and the relation rules of the lookup interface as
// tables: types, sets, validity, and word-number lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "cnet_common.h"
#include "cnet_fixture.h"
#include "cnet_relation.h"
#include "cnet_termsearch.h"

namespace {

constexpr uint8_t kCp = 5;
constexpr uint8_t kUtf8 = 34;

class TermSearch : public CnetScratch {
protected:
    void SetUp() override {
        // The position of a word here is its document number in the index: apple 0, apply 1,
        // banana 2, applet 3, cherry 4. The tests below expect these numbers, so a new word
        // belongs at the end.
        CnetScratch::SetUp();
        // Display forms as registration stores them: the unnormalized keys.
        const char* words[] = {"apple", "apply", "banana", "applet", "cherry"};
        std::vector<std::pair<int32_t, std::string>> docs;
        for (int32_t i = 0; i < 5; ++i) docs.push_back({i, display(words[i])});
        const HvkStatus es = buildWordIndex(dir, "thes", kCp, docs);
        ASSERT_EQ(0, es.retcode) << es.errcode;
        d = std::make_unique<HvkCNETDictionary>();
        ASSERT_TRUE(cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0));
        header.codePage = kCp;
    }
    void TearDown() override {
        // Released before the base class tears down, so that an index the cursor still holds open
        // is closed first. A test may have released it already; the slot is null then.
        cnet_ReleaseTermSearch(&cursor, &st);
        CnetScratch::TearDown();
    }
    // Normalizes the word and turns the key back into text. cnet_FindTermWords gets keys from the
    // same normalizedTerm, so the indexed form and the searched form agree.
    std::string display(const std::string& word) {
        const std::string key = normalizedTerm(kCp, word);
        uint8_t buf[CNET_TERM_MAX];
        int32_t len = 0;
        cnet_UnnormalizeTerm(kCp, reinterpret_cast<const uint8_t*>(key.data()),
                             static_cast<int32_t>(key.size()), buf, sizeof buf, &len, &st);
        EXPECT_EQ(0, st.retcode);
        return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
    }
    // Searches one word and returns the document numbers of its hits in the order delivered. A
    // null slot keeps no cursor, and a null mask searches the word literally. The caller checks
    // st, since a failed search and a search without hits can both return an empty list.
    std::vector<int32_t> find(const std::string& word, HvkCNETCursor** slot, const uint8_t* mask = nullptr) {
        const std::string key = normalizedTerm(kCp, word);
        // Starts at a value no search returns, so a count that was never set can't pass for zero
        // hits: the null check below would be skipped.
        int32_t count = -1;
        HvkOccurrence* hits = nullptr;
        cnet_FindTermWords(slot, d.get(), &header, reinterpret_cast<const uint8_t*>(key.data()),
                           static_cast<int32_t>(key.size()), 100, mask, &count, &hits, &st);
        std::vector<int32_t> docs;
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0) {
                // Hits must rise strictly by rtv_flag, then by docno within one flag. Strictly
                // means that a document repeated under the same flag fails as well.
                const bool ordered =
                    hits[i - 1].rtv_flag < hits[i].rtv_flag ||
                    (hits[i - 1].rtv_flag == hits[i].rtv_flag && hits[i - 1].docno < hits[i].docno);
                EXPECT_TRUE(ordered) << i;
            }
            docs.push_back(hits[i].docno);
        }
        if (count == 0) {
            EXPECT_EQ(nullptr, hits);
        }
        // The hit array belongs to the caller and comes from malloc; for no hits it is null, which
        // free accepts.
        free(hits);
        return docs;
    }

    std::unique_ptr<HvkCNETDictionary> d;
    HvkCNETHeader header{};
    HvkCNETCursor* cursor = nullptr;
};

TEST_F(TermSearch, FindsTheWordOfATerm) {
    EXPECT_EQ(std::vector<int32_t>{2}, find("banana", nullptr));
    EXPECT_EQ(0, st.retcode);
    // Normalization folds case, so both spellings reach document 2. A word without hits, as the
    // next search shows, is an empty result with retcode 0 and not an error.
    EXPECT_EQ(std::vector<int32_t>{2}, find("BANANA", nullptr));
    EXPECT_EQ(std::vector<int32_t>{}, find("grape", nullptr));
    EXPECT_EQ(0, st.retcode);
}

TEST_F(TermSearch, MaskedTermsHitInOrder) {
    // The first mask byte stands for a run of characters, the second for exactly one. So "appl*"
    // finds apple, apply and applet (0, 1, 3), while "appl?" loses applet, which has two
    // characters after "appl".
    const uint8_t mask[2] = {'*', '?'};
    std::vector<int32_t> docs = find("appl*", &cursor, mask);
    ASSERT_EQ(0, st.retcode);
    // Hits come ordered by rtv_flag first, so document numbers alone need not rise; sorting makes
    // the comparison independent of the flags.
    std::sort(docs.begin(), docs.end());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), docs);
    docs = find("appl?", &cursor, mask);
    std::sort(docs.begin(), docs.end());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), docs);
}

TEST_F(TermSearch, CursorKeepsTheIndexOpen) {
    EXPECT_EQ(std::vector<int32_t>{4}, find("cherry", &cursor));
    ASSERT_NE(nullptr, cursor);
    void* handle = cursor->handle;
    ASSERT_NE(nullptr, handle);
    // The second search must reuse both the cursor object and its engine handle. Comparing the two
    // pointers catches a cursor that is freed and rebuilt for each term.
    HvkCNETCursor* first = cursor;
    EXPECT_EQ(std::vector<int32_t>{0}, find("apple", &cursor));
    EXPECT_EQ(first, cursor);
    EXPECT_EQ(handle, cursor->handle);
    cnet_ReleaseTermSearch(&cursor, &st);
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(TermSearch, EngineFailuresArePassedOn) {
    // Setup succeeds for a name that has no index in the directory; the failure only comes with
    // the search. Codes from 10000 up are the engine's, apart from the thesaurus codes such as 501
    // and 4311.
    ASSERT_TRUE(cnet_SetupDictionary(d.get(), "other", dir.c_str(), 0));
    EXPECT_TRUE(find("apple", nullptr).empty());
    EXPECT_GE(st.retcode, 10000);
    EXPECT_GE(st.errcode, 10000);
}

TEST_F(TermSearch, DisplayFormsOver192BytesAreRefused) {
    // Mixed EBCDIC: each double-byte character between single-byte ones gets
    // its own shift-out and shift-in back, so 4 key bytes become 5 text bytes.
    constexpr uint8_t kMixed = 10;
    std::string text;
    // 48 groups of 5 bytes make 240 bytes of text. At 4 key bytes a group the key has 192 and is
    // still accepted, but its display form needs 240 and is refused.
    for (int i = 0; i < 48; ++i) text += "\xC1\x0E\x45\x41\x0F";
    const std::string key = normalizedTerm(kMixed, text);
    ASSERT_LE(key.size(), 192u);
    HvkCNETHeader mixed{};
    mixed.codePage = kMixed;
    int32_t count = -1;
    HvkOccurrence* hits = nullptr;
    cnet_FindTermWords(&cursor, d.get(), &mixed, reinterpret_cast<const uint8_t*>(key.data()),
                       static_cast<int32_t>(key.size()), 100, nullptr, &count, &hits, &st);
    EXPECT_EQ(501, st.retcode);
    EXPECT_EQ(4311, st.errcode);
    // The count moved from -1 to 0, so it is set on failure too. The null cursor shows that the
    // refusal comes before anything is opened.
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, cursor);
}

TEST_F(TermSearch, NormalizedLengthProbe) {
    std::string longWord(50, 'a');
    int32_t n = -1;
    // The probe reports a length only for a long UTF-8 term: 50 bytes give the normalized size,
    // while 42 bytes, or 50 bytes in the other code page, give 0. That 0 is no error, as the last
    // status check shows.
    cnet_ProbeNormalizedLength(kUtf8, reinterpret_cast<const uint8_t*>(longWord.data()), 50, &n, &st);
    EXPECT_EQ(static_cast<int32_t>(normalizedTerm(kUtf8, longWord).size()), n);
    EXPECT_GT(n, 0);
    cnet_ProbeNormalizedLength(kCp, reinterpret_cast<const uint8_t*>(longWord.data()), 50, &n, &st);
    EXPECT_EQ(0, n);
    cnet_ProbeNormalizedLength(kUtf8, reinterpret_cast<const uint8_t*>(longWord.data()), 42, &n, &st);
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, st.retcode);
}

TEST(Relations, TypesOfRelations) {
    const struct {
        HvkCNETRelation rel;
        uint8_t type;
        uint8_t user;
    } cases[] = {
        {{3, 1}, 1, 0},     {{3, 2}, 2, 0},   {{1, 1}, 3, 0},    {{2, 1}, 4, 0}, {{3, 128}, 5, 1},
        {{3, 255}, 5, 128}, {{1, 130}, 6, 3}, {{2, 200}, 7, 73}, {{0, 0}, 0, 0}, {{255, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t area[16];
        // Filled with a nonzero pattern so that the check of the last 14 bytes proves they were
        // cleared and not merely left alone.
        memset(area, 0xaa, sizeof area);
        cnet_RelationToType(area, c.rel);
        EXPECT_EQ(c.type, area[0]) << int(c.rel.kind) << "," << int(c.rel.number);
        EXPECT_EQ(c.user, area[1]) << int(c.rel.kind) << "," << int(c.rel.number);
        EXPECT_EQ(nullptr, cnet_FirstNonZero(area + 2, 14));
    }
}

TEST(Relations, ValidRelations) {
    const struct {
        HvkCNETRelation rel;
        int valid;
    } cases[] = {
        {{255, 0}, 1}, {{3, 200}, 1}, {{0, 0}, 1},   {{1, 1}, 1},   {{2, 2}, 1},
        {{4, 1}, 0},   {{3, 3}, 0},   {{3, 127}, 0}, {{254, 0}, 0},
    };
    // Kinds 1 to 3 take the numbers 1 and 2 and those from 128 up; 3 and 127 fall in the gap
    // between. The pairs {0, 0} and {255, 0} are valid as well, though they map to type 0 above.
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, cnet_IsValidRelation(c.rel)) << int(c.rel.kind) << "," << int(c.rel.number);
}

TEST(Relations, SetsFromRequests) {
    HvkCNETStatus st;
    cnet_ClearStatus(&st);
    HvkCNETRelationSet set;
    cnet_BuildRelationSet(0, 0x40, 0, nullptr, &set, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(nullptr, cnet_FirstNonZero(set.symmetric, 15));
    // Number n is bit n - 1, counted from the high bit of byte 0. User numbers 128 to 255 are
    // therefore bits 127 to 254: the last bit of byte 15, bytes 16 to 30 whole, and all but the
    // last bit of byte 31.
    EXPECT_EQ(0x01, set.symmetric[15]);
    for (int i = 16; i < 31; ++i) EXPECT_EQ(0xff, set.symmetric[i]) << i;
    EXPECT_EQ(0xfe, set.symmetric[31]);
    EXPECT_EQ(nullptr, cnet_FirstNonZero(set.higher, 64));

    // A list entry holds a type and a user number from 1, so {6, 1} is relation {1, 128} and {7,
    // 128} is {2, 255}. The set is reused on purpose: {3, 255} was in it before and must be gone
    // after this call.
    const HvkCNETUserRelation list[] = {{6, 1, {}}, {7, 128, {}}};
    cnet_BuildRelationSet(0x80 | 0x10, 0, 2, list, &set, &st);
    ASSERT_EQ(0, st.retcode);
    const struct {
        HvkCNETRelation rel;
        bool in;
    } tests[] = {
        {{3, 1}, true},    {{3, 2}, false},  {{2, 1}, true},    {{1, 1}, false},   {{1, 128}, true},
        {{1, 129}, false}, {{2, 255}, true}, {{3, 255}, false}, {{255, 0}, false},
    };
    for (const auto& t : tests)
        EXPECT_EQ(t.in, cnet_TestRelation(&set, t.rel) != 0) << int(t.rel.kind) << "," << int(t.rel.number);

    cnet_BuildRelationSet(0x40 | 0x20, 0x30, 0, nullptr, &set, &st);
    EXPECT_TRUE(cnet_TestRelation(&set, {3, 2}));
    EXPECT_TRUE(cnet_TestRelation(&set, {1, 1}));
    EXPECT_TRUE(cnet_TestRelation(&set, {1, 200}));
    EXPECT_TRUE(cnet_TestRelation(&set, {2, 128}));
    EXPECT_FALSE(cnet_TestRelation(&set, {3, 128}));
}

TEST(Relations, BadListEntries) {
    const struct {
        HvkCNETUserRelation entry;
        int32_t errcode;
    } cases[] = {{{6, 0, {}}, 4309}, {{5, 129, {}}, 4309}, {{4, 5, {}}, 4310}, {{8, 1, {}}, 4310}};
    for (const auto& c : cases) {
        HvkCNETStatus st;
        cnet_ClearStatus(&st);
        HvkCNETRelationSet set;
        // The bad entry sits between two good ones. Building stops there: {5, 1} before it is in
        // the set as {3, 128}, while {7, 2} after it, which would be {2, 129}, is not.
        const HvkCNETUserRelation list[] = {{5, 1, {}}, c.entry, {7, 2, {}}};
        cnet_BuildRelationSet(0, 0, 3, list, &set, &st);
        EXPECT_EQ(503, st.retcode);
        EXPECT_EQ(c.errcode, st.errcode);
        EXPECT_TRUE(cnet_TestRelation(&set, {3, 128}));
        EXPECT_FALSE(cnet_TestRelation(&set, {2, 129}));
    }
}

TEST(WordLists, SortUnique) {
    const struct {
        std::vector<int32_t> in;
        std::vector<int32_t> out;
    } cases[] = {
        {{5, 3, 5, 1}, {1, 3, 5}}, {{}, {}}, {{7}, {7}}, {{2, 2, 2}, {2}}, {{9, -1, 0, 9, -1}, {-1, 0, 9}}};
    // Taken by value because the sort works in place. The count goes in as the length and comes
    // back as the number of distinct values, so {5, 3, 5, 1} returns 3 and the rest is cut off.
    for (auto c : cases) {
        int32_t n = static_cast<int32_t>(c.in.size());
        cnet_SortUnique(c.in.data(), &n);
        c.in.resize(static_cast<size_t>(n));
        EXPECT_EQ(c.out, c.in);
    }
    char* copy = cnet_CopyText("abc", 2);
    EXPECT_STREQ("ab", copy);
    free(copy);
}

}  // namespace
