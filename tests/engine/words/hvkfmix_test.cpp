// Whole-word fuzzy matching over an index made by the creation road with
// its vocabulary index: vocabulary words found despite a misspelling, a
// swap or an extra character, a word found as two vocabulary words,
// groups of other characters with a gap, the coverage filter, the chain
// start, stop words, delivery order and targets, and the start option.
#include "engine/words/hvkfmix.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/build/hvkstop.h"
#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/hvktext.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"
#include "tests/engine/word_hits.h"

namespace {

using Hits = WordHits;

std::string cp5(const std::string& s) {
    hvktest::Bytes b = hvktest::toCells(5, s);
    return std::string(b.begin(), b.end());
}

class FuzzyWord : public ScratchDir {
protected:
    void build(const std::vector<const char*>& docs, const char* stop = nullptr) {
        std::string out = path("idx"), wrk = path("wrk");
        HvkCreateParm parm = smallIndexParm();
        HvkStopWordList lists[1] = {};
        std::string sp = path("stop.txt");
        if (stop != nullptr) {
            spit(sp, stop);
            lists[0].pszStopWordList = sp.c_str();
            parm.stop_word_list_num = 1;
            parm.paStopWordList = lists;
        }
        HvkStatus bs = buildSmallIndex(out, wrk, "b", parm, docs);
        ASSERT_EQ(0, bs.retcode) << bs.errcode;
        openPart(main, out, "b", HVK_GEN_MAIN, 0);
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
        opened = true;
        hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
    }
    void TearDown() override {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        if (opened) {
            hvk_ResultOutFree(&ctx);
            closePart(main);
            closePart(xpart);
        }
        ScratchDir::TearDown();
    }
    void open(const std::string& text, int16_t precision, uint8_t first = 0) {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        wtext = cp5(text);
        word = cellWord(wtext, precision);
        word.first = first;
        hvk_WordResultClear(&w);
        st = {};
        hvk_FuzzyMix(&word, &w, &main, &xpart, &ctx, &st);
    }
    Hits all() { return wordHits(w, &main, st); }
    bool opened = false;
    HvkOpenPart main{}, xpart{};
    HvkResultOut ctx{};
    HvkSearchWord word{};
    HvkWordResult w{};
    HvkStatus st{};
    std::string wtext;
};

class FuzzyVocabulary : public FuzzyWord {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        build({"abcdefgh", "abcedfgh", "abcxefgh", "abcdxefgh", "abcdefghij", "abcd efgh", "abxdexgh",
               "zz abcdefgh", "abcd efgh abcdefgh", "abcdefgh abcd efgh"});
    }
};

// The hits of ABCDEFGH at precision 80 and, marked, those through the
// words ABCD and EFGH.
struct VocabularyHit {
    WordHit hit;
    bool split;
};
const VocabularyHit kAt80[] = {
    // Lattice scores over 8 characters (4 points each, 32 in all):
    {{0, 1, 8, 100}, false},  // equal: kept at 100, one unit of the same length
    {{1, 1, 8, 87}, false},   // d and e swapped, the swapped group CED present: (12 + 12 + 4) / 32
    {{2, 1, 8, 81}, false},   // d misspelt: ABC, EFG (one entry character skipped: 2), FGH: 26 / 32
    {{3, 1, 9, 93}, false},   // an extra x: ABC BCD, EFG, FGH: 30 / 32
    {{4, 1, 10, 99}, false},  // two more characters at the end: 100 lowered to 99
    {{5, 1, 8, 99}, true},    // found as the two words ABCD and EFGH
    {{7, 3, 8, 100}, false},  // (6, ABXDEXGH, is too far off)
    // Whole-word hits and chain hits of one document in position order.
    {{8, 1, 8, 99}, true},
    {{8, 9, 8, 100}, false},
    {{9, 1, 8, 100}, false},
    {{9, 9, 8, 99}, true},
};

TEST_F(FuzzyVocabulary, SimilarVocabularyWords) {
    struct Case {
        int16_t precision;
        uint8_t first;  // 'N': the first segment is anchored too, no word is split
    } cases[] = {{80, 0}, {90, 0}, {90, 'N'}};
    for (const Case& c : cases) {
        Hits want;
        for (const VocabularyHit& v : kAt80)
            if (std::get<3>(v.hit) >= c.precision && !(v.split && c.first == 'N')) want.push_back(v.hit);
        open("abcdefgh", c.precision, c.first);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(want, all()) << c.precision << " " << c.first;
        EXPECT_EQ(HVK_DOC_END, w.cur_doc);
        EXPECT_EQ(nullptr, w.state);
    }
}

TEST_F(FuzzyVocabulary, TargetsAndRelease) {
    open("abcdefgh", 80);
    ASSERT_EQ(0, st.retcode);
    w.next(&w, &main, nullptr, nullptr, 3, 1, &st);
    EXPECT_EQ(3, w.cur_doc);
    w.next(&w, &main, nullptr, nullptr, 2, 1, &st);  // behind the current hit: stays
    EXPECT_EQ(3, w.cur_doc);
    w.next(&w, &main, nullptr, nullptr, 5, 2, &st);  // past the split word's position
    EXPECT_EQ(7, w.cur_doc);
    EXPECT_EQ(3, w.cur_pos);
    w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    EXPECT_EQ(nullptr, w.state);
}

TEST_F(FuzzyVocabulary, CountedAndWiredThroughTheWordTypes) {
    std::string t = cp5("abcdefgh");
    HvkSearchWord sw = cellWord(t, 80);
    HvkWordResult r{};
    hvk_SearchWords(&main, &xpart, nullptr, nullptr, 1, &sw, &r, &ctx, &st, 0);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // Counted over the pieces: ABCD and EFGH, three documents each.
    EXPECT_EQ(3, r.doc_count);
    r.next(&r, &main, nullptr, nullptr, -1, 0, &st);
    EXPECT_EQ(0, r.cur_doc);
    r.next(&r, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
}

class FuzzySplit : public FuzzyWord {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        build({"ab cdefgh", "abcdef gh", "ab xx cdefgh", "ab xxxxxxx cdefgh"});
    }
};

TEST_F(FuzzySplit, HeadOrTailShorterThanAGroupIsLookedUpAsAWord) {
    // CDEFGH and ABCDEF score 75 against ABCDEFGH; the two characters left
    // over are looked up as the words AB and GH, and each pair chains: 99.
    // Two positions between the halves cost 2 x 600: 97. Seven are too
    // many for a head word's partner.
    open("abcdefgh", 80);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Hits{{0, 1, 8, 99}, {1, 1, 8, 99}, {2, 1, 10, 97}}), all());
    open("abcdefgh", 80, 'N');
    EXPECT_EQ(Hits{}, all());
}

class FuzzyGroups : public FuzzyWord {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        build({"0123456789", "01234x56789", "012abcd3456789", "01234", "x 0123456789", "012#abcd",
               "012#3456789"});
    }
};

TEST_F(FuzzyGroups, ChainsOfGroupsOfTheFirstKind) {
    open("0123456789", 80);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // 1: all eight groups in a row. 2: 345 and 456 missing, 567 one
    // position late: (5,400,000 - 180,000) / 54,000 = 96. 3: 012 and the
    // rest too far apart, and no chain may start at the fourth character
    // (two allowed misses). 3: only 5 of 10 characters covered. 6: 123 and
    // 234 missing, 345 one position late.
    EXPECT_EQ((Hits{{0, 1, 10, 100}, {1, 1, 11, 96}, {4, 2, 10, 100}, {6, 1, 11, 96}}), all());
    open("0123456789", 97);
    EXPECT_EQ((Hits{{0, 1, 10, 100}, {4, 2, 10, 100}}), all());
    // At 50 chains may start at the sixth character and half the word will
    // do. The chains behind a gap in 1 and 6 (567 89 and 345 ... 89, at 50
    // and 70) lie inside the hits before them and are not delivered again.
    open("0123456789", 50);
    EXPECT_EQ(
        (Hits{
            {0, 1, 10, 100}, {1, 1, 11, 96}, {2, 8, 7, 70}, {3, 1, 5, 50}, {4, 2, 10, 100}, {6, 1, 11, 96}}),
        all());
}

TEST_F(FuzzyGroups, DocumentCountOverThePiecesFound) {
    // 78@ is no key of the part; of the others 123, 234, 345 and 456 stand
    // in four documents each.
    open("012345678@", 80);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(4, hvk_FuzzyDocCount(&w));
}

TEST_F(FuzzyGroups, GroupsAndAVocabularyWord) {
    // A group of the first kind and a word, one unit each: right behind
    // each other, and one position apart ((3,780,000 - 180,000) / 37,800).
    open("012abcd", 80);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Hits{{2, 1, 7, 100}, {5, 1, 8, 95}}), all());
}

class FuzzyStopWords : public FuzzyWord {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        build({"pre the post", "the", "post"}, "the\n");
    }
};

TEST_F(FuzzyStopWords, StopWordsCountAsCovered) {
    // Inside the word the stop word fills the chain's gap; at its edge it
    // counts as covered. Chains lack the stop word's unit: 99.
    open("pre the post", 90);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Hits{{0, 1, 10, 99}}), all());
    EXPECT_EQ(0x02, st.retrieve_status & 0x02);
    open("the post", 90);
    EXPECT_EQ((Hits{{0, 7, 4, 99}, {2, 1, 4, 99}}), all());
    // Nothing but a stop word: the word stands for every document.
    open("the", 90);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, w.void_flag);
    EXPECT_EQ(3u, all().size());
}

}  // namespace
