// Word evaluation by type over an index made by the creation road: the
// path each type and text choose, document counts, estimate mode and the
// unsupported numeric sets.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "engine/words/hvkkset.h"
#include "engine/words/hvkwtype.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

namespace {

class WordTypes : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        HvkStatus st =
            buildSmallIndex(out, wrk, "b", smallIndexParm(), {"#$%&() abcd", "x #$% y", "abcd abcd", "zz"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        // Both parts stay open for the whole test: hvk_SearchWords takes the two together, and the
        // words it leaves open are stepped and ended through main.
        openPart(main, out, "b", HVK_GEN_MAIN, 0);
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
        hvk_ResultOutOpen(&ctx, dir.c_str(), 0, nullptr, 0, nullptr, &st);
    }
    void TearDown() override {
        for (auto& r : res)
            if (r.next != nullptr) r.next(&r, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(main);
        closePart(xpart);
        ScratchDir::TearDown();
    }
    // For type 'B' the text is a file name and stays as plain bytes; other texts become cells. The
    // text pointer is not set here, because texts may move its strings when it grows. The
    // condition index is the order of adding.
    void add(uint8_t type, const std::string& text, int16_t precision = 100) {
        texts.push_back(type == 'B' ? text : letterCells(text));
        HvkSearchWord w{};
        w.type = type;
        w.precision = precision;
        w.cond_index = static_cast<int32_t>(words.size());
        w.ex.width = 2;
        w.ex.segmenter = &hvk_NextWordCells;
        w.ex.set_mark = &setMark;
        w.ex.test_mark = &testMark;
        words.push_back(w);
    }
    void run(int estimate) {
        // No more texts are added from here on, so pointers into them hold for the search.
        for (size_t i = 0; i < words.size(); ++i) {
            words[i].ex.text = reinterpret_cast<const uint8_t*>(texts[i].data());
            words[i].ex.len = static_cast<int32_t>(texts[i].size());
        }
        // The old results are replaced without being ended. AlternativesMakeKeySetPieces therefore
        // reads its words to their end before it runs a second time.
        res.assign(words.size(), HvkWordResult{});
        st = {};
        hvk_SearchWords(&main, &xpart, nullptr, nullptr, static_cast<int32_t>(words.size()), words.data(),
                        res.data(), &ctx, &st, estimate);
    }
    // Each call takes the next hit, so only the first call after run() gives the first document.
    // Further calls walk on and may give the same document again if it has several hits.
    int32_t firstDoc(size_t i) {
        res[i].next(&res[i], &main, nullptr, nullptr, -1, 0, &st);
        return res[i].cur_doc;
    }
    std::vector<std::string> texts;
    std::vector<HvkSearchWord> words;
    std::vector<HvkWordResult> res;
    HvkOpenPart main{}, xpart{};
    HvkResultOut ctx{};
    HvkStatus st{};
};

TEST_F(WordTypes, PathsAndCountsInSearchMode) {
    add('W', "#$%");   // key-length pieces
    add('W', "#");     // shorter than a key
    add('W', "abcd");  // a word-class segment: exact matching
    add('D', "");
    run(0);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(2, res[0].doc_count);
    EXPECT_EQ(0, firstDoc(0));
    EXPECT_EQ(2, res[1].doc_count);
    // "abcd" stands twice in document 2 and once in document 0, which makes two documents.
    EXPECT_EQ(2, res[2].doc_count);
    EXPECT_EQ(0, firstDoc(2));
    // The six symbols take positions 1 to 6 and the blank takes none, so "abcd" begins at 7.
    EXPECT_EQ(7, res[2].cur_pos);
    EXPECT_EQ(4, res[3].doc_count);
    EXPECT_EQ(0, firstDoc(3));
    EXPECT_EQ('N', ctx.stop);
    EXPECT_EQ(2, res[2].cond_index);
}

TEST_F(WordTypes, EstimateModeOnlyCounts) {
    add('W', "#$%");
    add('W', "#");
    add('W', "abcd");
    add('D', "");
    add('S', "");
    add('F', "");
    run(1);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(2, res[0].doc_count);
    // -1 means that no count was worked out. It is not a failure and must not be read as zero
    // documents; the word shorter than a key gets it here, though search mode counts 2 for it.
    EXPECT_EQ(-1, res[1].doc_count);
    EXPECT_EQ(2, res[2].doc_count);
    EXPECT_EQ(-1, res[3].doc_count);
    EXPECT_EQ(-1, res[4].doc_count);  // a numeric set counts as the whole part
    EXPECT_EQ(-1, res[5].doc_count);
    // An estimate gives its caller nothing to step through or to end.
    for (const auto& r : res) EXPECT_EQ(nullptr, r.state);  // nothing left open
}

TEST_F(WordTypes, NumericSetsAndBackrefErrorsInEstimates) {
    add('S', "");
    run(0);
    // The same type passes in estimate mode, where it only yields -1; the search itself refuses
    // it.
    EXPECT_EQ(50, st.retcode);
    EXPECT_EQ(391, st.errcode);

    // Words and texts are matched by index in run(), so both lists have to be emptied together.
    words.clear();
    texts.clear();
    spit(path("bad"), "odd size");
    add('B', "bad");
    run(1);  // the file is still opened and checked
    EXPECT_EQ(107, st.retcode);
    EXPECT_EQ(810, st.errcode);
}

TEST_F(WordTypes, AlternativesMakeKeySetPieces) {
    // #%% with $ allowed for its middle character finds #$%.
    HvkCharAlt alts[3] = {};
    // There is one entry for each character of the word, so index 1 is the middle one. The
    // alternative is a whole cell, the character and its class byte 4, with a similarity of its
    // own.
    alts[1].count = 1;
    alts[1].alt[0].ch[0] = '$';
    alts[1].alt[0].ch[1] = 4;
    alts[1].alt[0].sim = 80;
    add('W', "#%%");
    add('W', "#%%");
    // Only the first word gets the alternative. The second has the same text and shows that the
    // hits come from the alternative alone. The array is not copied here, so it has to live until
    // the last run.
    words[0].ex.alts = alts;
    run(0);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(0, firstDoc(0));
    EXPECT_EQ(1, res[0].cur_pos);
    EXPECT_EQ(3, res[0].cur_val.len);
    // The same word steps on from document 0 to its hit in document 1, and then to its end.
    EXPECT_EQ(1, firstDoc(0));
    EXPECT_EQ(2, res[0].cur_pos);
    EXPECT_EQ(HVK_DOC_END, firstDoc(0));
    EXPECT_EQ(HVK_DOC_END, firstDoc(1));  // without the alternative: nothing
    run(1);
    ASSERT_EQ(0, st.retcode);
    // The estimate finds the same two documents through the key sets and leaves nothing open.
    EXPECT_EQ(2, res[0].doc_count);
    EXPECT_EQ(nullptr, res[0].state);
}

TEST(WordNeedsFuzzy, PrecisionAndMasks) {
    std::string t = letterCells("ab*");
    HvkSearchWord w{};
    w.precision = 100;
    w.ex.text = reinterpret_cast<const uint8_t*>(t.data());
    w.ex.len = static_cast<int32_t>(t.size());
    w.ex.segmenter = &hvk_NextWordCells;
    // The mask is a whole cell as well, so a character matches it only together with its class
    // byte.
    w.ex.mask_any[0] = '*';
    w.ex.mask_any[1] = 4;
    HvkStatus st{};
    // At precision 100 the answer is no, before masks come into play.
    EXPECT_EQ(0, hvk_WordNeedsFuzzy(&w, 2, &st));
    w.precision = 80;
    EXPECT_EQ(1, hvk_WordNeedsFuzzy(&w, 2, &st));  // masks not active
    w.search_flag = 1;
    EXPECT_EQ(0, hvk_WordNeedsFuzzy(&w, 2, &st));  // a mask right at a segment's end
    std::string plain = letterCells("abc");
    w.ex.text = reinterpret_cast<const uint8_t*>(plain.data());
    w.ex.len = static_cast<int32_t>(plain.size());
    // The flag is still set, so it was the mask in "ab*" that turned the answer to 0 and not the
    // flag. Without a mask, 80 percent asks for fuzzy matching again.
    EXPECT_EQ(1, hvk_WordNeedsFuzzy(&w, 2, &st));
}

}  // namespace
