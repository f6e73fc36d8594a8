// Masked matching in the X-index of an index made by the creation road:
// one-character masks, any-string masks at either end, the output limit and
// pieces the vocabulary lacks.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/words/hvkmask.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

namespace {

const uint8_t kAny[2] = {'*', 4};
const uint8_t kOne[2] = {'?', 4};

class MaskMatch : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        // Vocabulary entries are the variable-key records, two per word here:
        // ABCD 0, ABXCD 2, ABXXCD 4, ABYCDE 6, ZABXCD 8.
        HvkStatus st = buildSmallIndex(out, wrk, "b", smallIndexParm(),  // with the vocabulary index
                                       {"abxcd abcd", "abxxcd zabxcd", "abycde"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
    }
    void TearDown() override {
        closePart(xpart);
        ScratchDir::TearDown();
    }
    // Pattern cells: '^' start marker, '$' end marker, '*' and '?' masks,
    // letters as the index stores them.
    std::vector<int32_t> match(const std::string& p, int32_t limit = 0, char* stop = nullptr) {
        std::string cells;
        for (char c : p) {
            if (c == '^')
                cells += std::string{static_cast<char>(xpart.info.format[0]), 0};
            else if (c == '$')
                cells += std::string{static_cast<char>(xpart.info.format[1]), 0};
            else if (c == '*' || c == '?')
                cells += std::string{c, 4};
            else
                cells += std::string{static_cast<char>(c - 32), 2};
        }
        HvkResultOut out{};
        HvkStatus st{};
        hvk_ResultOutOpen(&out, nullptr, limit, nullptr, 0, nullptr, &st);
        hvk_XIndexMaskMatch(reinterpret_cast<const uint8_t*>(cells.data()),
                            static_cast<int32_t>(cells.size()), 2, &xpart, kAny, kOne, &out, &testMark, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        std::vector<int32_t> v;
        for (int32_t i = 0; i < out.in_memory; ++i) v.push_back(hvk_ResultEntryAt(&out, i)->doc);
        if (stop) *stop = out.stop;
        hvk_ResultOutFree(&out);
        return v;
    }
    HvkOpenPart xpart{};
};

TEST_F(MaskMatch, OneCharacterMasksFixTheDistance) {
    EXPECT_EQ((std::vector<int32_t>{2}), match("^ab?cd$"));
    EXPECT_EQ((std::vector<int32_t>{4}), match("^ab??cd$"));
    EXPECT_EQ((std::vector<int32_t>{0}), match("^abcd$"));
}

TEST_F(MaskMatch, AnyStringMasksFreeEitherEnd) {
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 6}), match("^ab*$"));  // begins with ab
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 8}), match("^*cd$"));  // ends with cd
    EXPECT_EQ((std::vector<int32_t>{2, 4, 8}), match("^*bx*$"));    // holds bx
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4}), match("^ab*cd$"));   // any run between, none included
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4}), match("^ab**cd$"));  // two in a row are one
}

TEST_F(MaskMatch, LimitAndMissingPieces) {
    char stop = 0;
    EXPECT_EQ((std::vector<int32_t>{0, 2}), match("^ab*$", 2, &stop));
    EXPECT_EQ('Y', stop);
    EXPECT_TRUE(match("^qq*$").empty());
}

}  // namespace
