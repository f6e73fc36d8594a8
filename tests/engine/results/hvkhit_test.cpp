// Hit information: occurrence positions mapped back onto byte ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/hvkapi.h"

namespace {

// Runs hand-made occurrences through the hit-information calls and compares the byte ranges that
// come back. Occurrences count positions from startpos + 1, and blanks between words and line ends
// take none, so positions and byte offsets drift apart along the text. locate() wraps the
// successful calls and expects return code 0; the tests of refused arguments call the API directly
// to read both status codes.
struct Occ {
    int32_t pos;
    uint16_t len;
};
struct Range {
    int32_t start, end;
    bool operator==(const Range& o) const { return start == o.start && end == o.end; }
};
// Lets a failed comparison print the ranges; the end offset is exclusive.
std::ostream& operator<<(std::ostream& os, const Range& r) {
    return os << "[" << r.start << "," << r.end << ")";
}

// All entries share document 7, so a test of the order across documents changes docno afterwards.
std::vector<HvkOccurrence> occsOf(const std::vector<Occ>& in, uint8_t word_type = 0) {
    std::vector<HvkOccurrence> v;
    for (const Occ& o : in) {
        HvkOccurrence e{};
        e.docno = 7;
        e.pos = o.pos;
        e.len = o.len;
        e.word_type = word_type;
        v.push_back(e);
    }
    return v;
}

std::vector<Range> locate(const std::string& text, const std::vector<Occ>& in, int32_t startpos = 0,
                          uint8_t cp = 7, uint8_t word_type = 0, HvkStatus* out = nullptr) {
    std::vector<HvkOccurrence> occs = occsOf(in, word_type);
    // The preset -5 differs from the -1 reported for an occurrence outside the text, so an entry
    // that was not written shows up.
    std::vector<HvkHitinfo> hi(occs.size(), HvkHitinfo{-5, -5});
    HvkStatus st{};
    HVKgetHitinfo(text.data(), static_cast<int32_t>(text.size()), static_cast<int32_t>(occs.size()),
                  occs.data(), startpos, hi.data(), cp, &st);
    if (out) *out = st;
    EXPECT_EQ(st.retcode, 0);
    std::vector<Range> r;
    for (auto& h : hi) r.push_back({h.start, h.end});
    return r;
}

TEST(HitInfo, LinesBlanksAndNonWordPieces) {
    // The=1-3 quick=4-8 brown=9-13 | fox=14-16 '-'=17 jumps=18-22 | over=23-26
    const std::string text = "The quick  brown\n  fox-jumps \n\n over ";
    // Position 9 with length 8 covers brown (9 to 13) and fox (14 to 16), so its range runs across
    // the line end from byte 11 to 22. The '-' between two letters takes a position of its own,
    // 17.
    auto r = locate(text, {{1, 3}, {4, 5}, {9, 5}, {9, 8}, {14, 3}, {17, 1}, {18, 5}, {23, 4}});
    std::vector<Range> want{{0, 3}, {4, 9}, {11, 16}, {11, 22}, {19, 22}, {22, 23}, {23, 28}, {32, 36}};
    EXPECT_EQ(r, want);
}

TEST(HitInfo, ZeroLengthOutsideAndPartlyOutside) {
    // startpos 10: abc=11-13, def=14-16
    auto r = locate("abc def", {{9, 4}, {14, 0}, {15, 5}, {20, 1}}, 10);
    // Positions 9 to 12 start before the text, so what remains is 11 and 12, bytes 0 to 2. Length
    // 0 gives an empty range at its position, 15 to 19 is cut at the text's end, and 20 lies
    // wholly outside.
    std::vector<Range> want{{0, 2}, {4, 4}, {5, 7}, {-1, -1}};
    EXPECT_EQ(r, want);
}

TEST(HitInfo, ShiftCodesDoNotCount) {
    // Code page 11: "AB", blank, shift-out, two full-width letters, shift-in, blank, "C".
    const std::string text = "\xC1\xC2\x40\x0E\x42\xC1\x42\xC2\x0F\x40\xC3";
    // Each full-width letter is one position but two bytes. Positions 2 and 3 are B and the first
    // full-width letter, so the range 1 to 6 spans the shift-out at byte 3 although that has no
    // position.
    auto r = locate(text, {{2, 2}, {3, 2}, {5, 1}}, 0, 11);
    std::vector<Range> want{{1, 6}, {4, 8}, {10, 11}};
    EXPECT_EQ(r, want);
}

TEST(HitInfo, WordTypeDecidesDigitRuns) {
    // Type 0: x=1, "1 2"=2-4, y=5.  Type 1: x=1, 1=2, 2=3, y=4.
    EXPECT_EQ(locate("x 1 2 y", {{4, 1}}, 0, 7, 0)[0], (Range{4, 5}));
    // As type 0 the blank inside the digit run counts, so position 4 is the 2 at byte 4; as type 1
    // it does not, and position 4 is already y at byte 6.
    EXPECT_EQ(locate("x 1 2 y", {{4, 1}}, 0, 7, 1)[0], (Range{6, 7}));
}

TEST(HitInfo, ArgumentChecks) {
    auto occs = occsOf({{1, 1}});
    HvkHitinfo hi{-5, -5};
    HvkStatus st{};
    struct Case {
        const char* name;
        int32_t occnum;
        bool nullHits;
        int32_t startpos;
        uint8_t cp;
        int32_t rc, sub;
    } cases[] = {
        {"no occurrences ignores the rest", 0, true, -1, 0, 0, 0},
        {"null hitinfo", 1, true, 0, 7, 2, 2646},
        {"negative count", -1, false, 0, 7, 2, 2646},
        {"startpos below 0", 1, false, -1, 7, 34, 2657},
        {"startpos above the maximum", 1, false, 0x3FFFFFFF, 7, 34, 2657},
        {"code page 0", 1, false, 0, 0, 108, 2658},
        {"code page 38", 1, false, 0, 38, 108, 2658},
        {"largest startpos", 1, false, 0x3FFFFFFE, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, since an accepted call overwrites it.
        hi = HvkHitinfo{-5, -5};
        HVKgetHitinfo("a", 1, c.occnum, occs.data(), c.startpos, c.nullHits ? nullptr : &hi, c.cp, &st);
        EXPECT_EQ(st.retcode, c.rc);
        EXPECT_EQ(st.errcode, c.sub);
        // A refused call must leave the result untouched. The row with the largest startpos
        // succeeds and is therefore left out.
        if (c.rc != 0 || c.occnum == 0) {
            EXPECT_EQ(hi.start, -5);
        }
    }
}

TEST(HitInfo, OrderAndWordTypeChecks) {
    HvkStatus st{};
    std::vector<HvkHitinfo> hi(2, HvkHitinfo{-5, -5});
    // Equal neighbours are in order; both map to byte 3.
    auto same = occsOf({{3, 2}, {3, 2}});
    HVKgetHitinfo("ab cd ef", 8, 2, same.data(), 0, hi.data(), 7, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(hi[1].start, 3);

    auto desc = occsOf({{3, 2}, {1, 1}});
    // The document number is compared before the position: 6 after 7 is refused although position
    // 9 follows 3. The -5 below shows that the order is checked before any result is written.
    desc[1].docno = 6;
    desc[1].pos = 9;
    hi.assign(2, HvkHitinfo{-5, -5});
    HVKgetHitinfo("ab cd ef", 8, 2, desc.data(), 0, hi.data(), 7, &st);
    EXPECT_EQ(st.retcode, 110);
    EXPECT_EQ(st.errcode, 2659);
    EXPECT_EQ(hi[0].start, -5);

    // At the same document and position the shorter occurrence has to come first.
    auto longer_first = occsOf({{3, 2}, {3, 1}});
    HVKgetHitinfo("ab cd ef", 8, 2, longer_first.data(), 0, hi.data(), 7, &st);
    EXPECT_EQ(st.retcode, 110);

    // The word type comes from the first occurrence with a length.
    auto typed = occsOf({{1, 0}, {2, 1}});
    // Type 9 sits on an entry of length 0 and is passed over, so the type 2 of the next entry is
    // the one refused. Once that length is 0 as well, no type is left to check.
    typed[0].word_type = 9;
    typed[1].word_type = 2;
    HVKgetHitinfo("ab cd ef", 8, 2, typed.data(), 0, hi.data(), 7, &st);
    EXPECT_EQ(st.retcode, 22);
    EXPECT_EQ(st.errcode, 2660);
    typed[1].len = 0;
    HVKgetHitinfo("ab cd ef", 8, 2, typed.data(), 0, hi.data(), 7, &st);
    EXPECT_EQ(st.retcode, 0);
}

TEST(HitInfoExt, CreateParametersAndSpecialAlphabet) {
    // Without a special alphabet "- -" is one non-word piece of 3 positions;
    // with '-' as a letter each '-' is a word of its own.
    const std::string text = "a - - b";
    // Position 4 moves with the alphabet. By default a is 1 and the piece "- -" is 2 to 4, so it
    // is the second '-' at byte 4. With '-' as a letter the two are 2 and 3, and position 4 is b
    // at byte 6.
    auto occs = occsOf({{4, 1}});
    HvkHitinfo hi{};
    HvkStatus st{};
    HVKgetHitinfoExt(text.data(), 7, 1, occs.data(), 0, &hi, nullptr, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(hi.start, 4);
    HvkCreateParm cp{};
    cp.codepage = 1;
    cp.special_alpha_num = 2;
    cp.special_alpha_list[0] = '-';
    cp.special_alpha_list[1] = '_';
    HVKgetHitinfoExt(text.data(), 7, 1, occs.data(), 0, &hi, &cp, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(hi.start, 6);
    EXPECT_EQ(hi.end, 7);

    struct Case {
        uint8_t codepage, num, ch;
        int32_t rc, sub;
    } cases[] = {
        {0, 0, 0, 108, 2647}, {38, 0, 0, 108, 2647}, {7, 17, '_', 2, 2648},
        {7, 1, ' ', 2, 2649}, {7, 1, '7', 2, 2650},  {7, 1, 'Q', 2, 2651},
        {7, 1, 'a', 2, 2652}, {7, 1, 0xC4, 2, 2653}, {7, 1, '~', 0, 0},
    };
    // The row with 17 characters holds a '_', which is acceptable in itself, so its error comes
    // from the count. Blank, digit, upper case, lower case and 0xC4 each have their own code.
    for (const Case& c : cases) {
        HvkCreateParm p{};
        p.codepage = c.codepage;
        p.special_alpha_num = c.num;
        p.special_alpha_list[0] = c.ch;
        // The create parameters are checked even without occurrences.
        HVKgetHitinfoExt(text.data(), 7, 0, nullptr, 0, nullptr, &p, &st);
        EXPECT_EQ(st.retcode, c.rc) << int(c.ch);
        EXPECT_EQ(st.errcode, c.sub) << int(c.ch);
    }
    // A null result pointer gives 2654 here, where HVKgetHitinfo reports 2646.
    HVKgetHitinfoExt(text.data(), 7, 1, occs.data(), 0, nullptr, nullptr, &st);
    EXPECT_EQ(st.errcode, 2654);
}

}  // namespace
