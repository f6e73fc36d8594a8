// Approximate key-set windows over an index made by the creation road: a
// word with an alternative for one character is chained through the
// windows that the alternative matches, each character credited with the
// alternative's similarity, where plain windows must bridge a gap.
#include "engine/words/hvkkwin.h"

#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/hvktext.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"
#include "tests/engine/word_hits.h"

namespace {

using Hits = WordHits;

class KeySetWindows : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        HvkStatus bs = buildSmallIndex(out, wrk, "b", smallIndexParm(),
                                       {"0123456789", "01234x56789", "01234#6789", "01234"});
        ASSERT_EQ(0, bs.retcode) << bs.errcode;
        openPart(main, out, "b", HVK_GEN_MAIN, 0);
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
        hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
        hvktest::Bytes b = hvktest::toCells(5, "0123456789");
        text.assign(b.begin(), b.end());
        // The sixth character may be a # (similarity 50).
        alts[5].count = 1;
        alts[5].alt[0].ch[0] = '#';
        alts[5].alt[0].ch[1] = HVK_CLS_SYMBOL;
        alts[5].alt[0].sim = 50;
    }
    void TearDown() override {
        if (r.next != nullptr) r.next(&r, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(main);
        closePart(xpart);
        ScratchDir::TearDown();
    }
    // The word through the word types, with or without its alternative.
    Hits search(bool withAlts) {
        if (r.next != nullptr) r.next(&r, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        HvkSearchWord sw = cellWord(text, 80);
        sw.ex.alts = withAlts ? alts : nullptr;
        st = {};
        hvk_SearchWords(&main, &xpart, nullptr, nullptr, 1, &sw, &r, &ctx, &st, 0);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        return wordHits(r, &main, st);
    }
    HvkOpenPart main{}, xpart{};
    HvkResultOut ctx{};
    HvkWordResult r{};
    HvkStatus st{};
    std::string text;
    HvkCharAlt alts[10] = {};
};

TEST_F(KeySetWindows, AlternativesAreCreditedWithTheirSimilarity) {
    // Plain windows: in 2 the three windows over the # are missing and 678
    // follows 234 one position late: (5400 - 200) / 60 = 86. With the
    // alternative 34#, 4#6 and #67 stand in: the # is credited 50 once
    // (# at the first place of a window weighs 100): 5700 / 60 = 95.
    // 1: 345 and 456 missing either way; 3: too little covered.
    EXPECT_EQ((Hits{{0, 1, 10, 100}, {1, 1, 11, 96}, {2, 1, 10, 86}}), search(false));
    EXPECT_EQ((Hits{{0, 1, 10, 100}, {1, 1, 11, 96}, {2, 1, 10, 95}}), search(true));
    EXPECT_EQ(1, r.doc_count);  // 345 and 34# stand in one document each
}

TEST_F(KeySetWindows, WordWithoutAnyWindowKeyHasNoHits) {
    hvktest::Bytes b = hvktest::toCells(5, "@@@@@");
    text.assign(b.begin(), b.end());
    EXPECT_EQ(Hits{}, search(true));
    EXPECT_EQ(nullptr, r.state);
}

}  // namespace
