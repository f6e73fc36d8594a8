// The start option on the paths that test begin-marker keys: the start
// piece of exact matching, the begin cursors of fuzzy matching and the
// start cursors of approximate key-set windows. A hit must begin where the
// begin-marker key of its first character stands; a start test that
// refuses the character lifts the condition.
#include <string.h>

#include <string>
#include <vector>

#include "engine/words/hvkexact.h"
#include "engine/words/hvkfmix.h"
#include "engine/words/hvkkwin.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"
#include "tests/engine/word_hits.h"

namespace {

using Hits = WordHits;

// Symbol cells (class 4), as code page 5 stores them.
std::string cells(const std::string& s) {
    std::string out;
    for (char c : s) out += std::string{c, 4};
    return out;
}

int refuseAll(const uint8_t*) { return 'N'; }

class StartOption : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        // #$%& at the start of document 1's text, inside document 2's, and
        // in document 3 behind another start.
        PartWriter pw(dir, "idx");
        pw.b.format[2] = 8;  // the begin marker
        pw.key({'F', std::string("\x08\x00", 2) + cells("#") + std::string(2, '\0'), {{1, {1}}, {3, {1}}}});
        pw.key({'F', cells("#$%"), {{1, {1}}, {2, {3}}, {3, {5}}}});
        pw.key({'F', cells("$%&"), {{1, {2}}, {2, {4}}, {3, {6}}}});
        pw.key({'V', cells("XY"), {{1, {9}}}});
        pw.finish(4);
        HvkStatus bs{};
        hvk_KeyBlockIndexBuild(&pw.d, &bs);
        ASSERT_EQ(0, bs.retcode);
        openPart(part, dir, "idx");
        hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
        text = cells("#$%&");
        word = cellWord(text, 60);
    }
    void TearDown() override {
        if (w.next != nullptr) w.next(&w, &part, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(part);
        ScratchDir::TearDown();
    }
    Hits all() { return wordHits(w, &part, st); }
    // Runs open under each start setting: the option, no option, and the
    // option with a start test that refuses every character.
    template <typename Open>
    std::vector<Hits> settings(Open open) {
        std::vector<Hits> out;
        for (int k = 0; k < 3; ++k) {
            word.ex.start_option = k == 1 ? 0 : 'S';
            word.ex.start_test = k == 2 ? &refuseAll : nullptr;
            if (w.next != nullptr) w.next(&w, &part, nullptr, nullptr, HVK_DOC_END, 0, &st);
            hvk_WordResultClear(&w);
            st = {};
            open();
            EXPECT_EQ(0, st.retcode) << st.errcode;
            out.push_back(all());
        }
        return out;
    }
    HvkOpenPart part{};
    HvkResultOut ctx{};
    HvkSearchWord word{};
    HvkWordResult w{};
    HvkStatus st{};
    std::string text;
};

const Hits kAtStart = {{1, 1, 4, 100}};
const Hits kAnywhere = {{1, 1, 4, 100}, {2, 3, 4, 100}, {3, 5, 4, 100}};

TEST_F(StartOption, ExactMatchingBeginsWithTheBeginMarkerPiece) {
    auto runs = settings([&] { hvk_ExactMix(&word.ex, &w, &part, nullptr, &ctx, &st, 0); });
    EXPECT_EQ((std::vector<Hits>{kAtStart, kAnywhere, kAnywhere}), runs);
}

TEST_F(StartOption, FuzzyChainsStartAtABeginMarker) {
    auto runs = settings([&] { hvk_FuzzyMix(&word, &w, &part, nullptr, &ctx, &st); });
    EXPECT_EQ((std::vector<Hits>{kAtStart, kAnywhere, kAnywhere}), runs);
}

TEST_F(StartOption, KeySetWindowChainsStartAtABeginMarker) {
    auto runs = settings([&] { hvk_KeySetWindowsOpen(&word, &w, &part, &ctx, &st); });
    EXPECT_EQ((std::vector<Hits>{kAtStart, kAnywhere, kAnywhere}), runs);
}

}  // namespace
