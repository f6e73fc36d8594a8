// Scanners, trimming and the small cell routines.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "engine/hvkapi.h"
#include "tests/engine/hvktext.h"

using namespace hvktest;

namespace {

// Checks how the scanners cut cell strings and raw text into word and non-word pieces, and how the
// routines around them trim text, build item keys and judge piece boundaries. Two helpers hide the
// out pointers: one returns offsets in cells, the other offsets in bytes together with the shift
// state. A scan is resumed by passing the next offset of one piece as the start of the following
// call. The process locale is the one state shared beyond a test, and the last test restores it.
struct Piece {
    int result;
    long start, end, next;  // cell or byte offsets
};

// from is a byte offset but the results are cell indexes, so a caller resuming at next must
// multiply it by cs. A start or next left null comes back as -1.
Piece wordCells(HvkWordCellScanner scan, Bytes& cells, long from, int cs) {
    uint8_t* base = cells.data();
    uint8_t *s = nullptr, *e = nullptr, *n = nullptr;
    int r = scan(base + from, base + cells.size(), cs, &s, &e, &n);
    return {r, s ? (s - base) / cs : -1, (e - base) / cs, n ? (n - base) / cs : -1};
}

// Leading blanks come back as an empty non-word piece with start, end and next all at 3. The
// caller sees result 0 first and must scan again from there to get the word 3..5.
TEST(CellScanners, BlanksBeforeAWord) {
    for (int cp : {7, 34}) {
        int cs = cp == 34 ? 3 : 2;
        Bytes cells = toCells(cp, "   ab");
        Piece p = wordCells(hvk_NextWordCells, cells, 0, cs);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.start, 3);
        EXPECT_EQ(p.end, 3);
        EXPECT_EQ(p.next, 3);
        p = wordCells(hvk_NextWordCells, cells, 3 * cs, cs);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(p.start, 3);
        EXPECT_EQ(p.end, 5);
    }
}

// The end of a piece need not be the end of the word: 200 letters give 128 and then 72, both with
// result 1.
TEST(CellScanners, LongRunsSplitAt128) {
    Bytes cells = toCells(34, std::string(200, 'x'));
    Piece p = wordCells(hvk_NextWordCells, cells, 0, 3);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.end - p.start, 128);
    p = wordCells(hvk_NextWordCells, cells, p.next * 3, 3);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.end - p.start, 72);
    EXPECT_EQ(p.next, 200);
}

TEST(CellScanners, DigitsOnlyInTheDigitsVariant) {
    // Scanner 0 stops the word at cell 3 and returns 123 with its blank as a non-word piece, end 6
    // and next 7. Scanner 1 takes abc123 as one word with the same end and next.
    Bytes cells = toCells(7, "abc123 x");
    Piece p = wordCells(hvk_WordCellScanners[0], cells, 0, 2);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.end, 3);
    EXPECT_EQ(p.next, 3);
    p = wordCells(hvk_WordCellScanners[0], cells, 3 * 2, 2);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.start, 3);
    EXPECT_EQ(p.end, 6);  // trailing blank backed out
    EXPECT_EQ(p.next, 7);
    p = wordCells(hvk_WordCellScanners[1], cells, 0, 2);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.end, 6);
    EXPECT_EQ(p.next, 7);  // blanks after a word are skipped
}

TEST(CellScanners, SeparatorCellIsNotABlank) {
    // A blank cell is 20 05, so this cell shares its class and the class alone can't tell them
    // apart. The literal is split because the hex escape would otherwise swallow the a and b.
    Bytes cells = toCells(8,
                          "\x81"
                          "ab");  // unassigned in 1252: class 5
    ASSERT_EQ(hex(Bytes(cells.begin(), cells.begin() + 2)), "81 05");
    Piece p = wordCells(hvk_NextWordCells, cells, 0, 2);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.end, 1);
    EXPECT_EQ(p.next, 1);
}

TEST(CellScanners, Terms) {
    Bytes cells = toCells(7, "ab  cd");
    Piece p = wordCells(hvk_NextTermCells, cells, 0, 2);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.end, 2);
    EXPECT_EQ(p.next, 2);  // terms do not skip blanks
    p = wordCells(hvk_NextTermCells, cells, 2 * 2, 2);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.start, 2);
    EXPECT_EQ(p.end, 4);
    EXPECT_EQ(p.next, 4);
}

TEST(CellScanners, EdgeArguments) {
    Bytes cells = toCells(7, "ab");
    uint8_t* base = cells.data();
    // s is preset so that a write would show: an empty range sets end but must leave start alone.
    uint8_t *s = base, *e = nullptr, *n = base;
    EXPECT_EQ(hvk_NextWordCells(base + 4, base + 4, 2, &s, &e, &n), 0);
    EXPECT_EQ(e, base + 4);
    EXPECT_EQ(s, base);  // untouched
    EXPECT_EQ(hvk_NextWordCells(base, base + 4, 1, &s, &e, &n), 0);
    EXPECT_EQ(s, base);
    EXPECT_EQ(e, base + 4);
    EXPECT_EQ(n, base + 4);
}

TEST(CellScanners, IBesideALatinExtendedALetterStaysI) {
    // The scanners write no cell: I and i keep their plain cells next to a
    // letter of the Latin Extended-A block, marked or not.
    Bytes cells = toCells(34, "I\xC5\x9Fi");
    Piece p = wordCells(hvk_NextWordCells, cells, 0, 3);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.end, 3);
    EXPECT_EQ(hex(cells), "21 49 01 C5 9E 02 21 49 02");
    hvk_MarkWordChars(cells.data(), static_cast<int32_t>(cells.size()), 3);
    wordCells(hvk_NextWordCells, cells, 0, 3);
    EXPECT_EQ(hex(cells), "21 49 03 C5 9E 03 21 49 03");
}

// count is in characters without shift codes, while the offsets are bytes. shift is the state at
// the piece start, written back by the scanner; outShift is still 1 when a double-byte word ends
// before its shift-in.
struct CharPiece {
    int32_t count;
    long start, end, next;
    uint8_t shift, outShift;
};

CharPiece wordChars(int cp, std::string_view t, long from = 0, uint8_t shift = 0, bool digits = false) {
    const uint8_t *s = nullptr, *e = nullptr, *n = nullptr;
    uint8_t out = 0;
    int32_t c = hvk_WordCharScanners[digits ? 1 : 0](u(t) + from, u(t) + t.size(), nullptr, cp, 0, &s, &e, &n,
                                                     nullptr, &shift, &out);
    return {c, s - u(t), e - u(t), n - u(t), shift, out};
}

TEST(CharScanners, NonWordPieceEndsAtItsLastNonBlank) {
    CharPiece p = wordChars(34, "  - abc");
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.start, 2);
    EXPECT_EQ(p.end, 3);
    EXPECT_EQ(p.next, 4);
    p = wordChars(34, "  - abc", 4);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.start, 4);
    EXPECT_EQ(p.end, 7);
}

TEST(CharScanners, WordsCountCharactersNotBytes) {
    CharPiece p = wordChars(34, "\xC3\xA9t\xC3\xA9 x");
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.end, 5);
    p = wordChars(7, std::string(200, 'a'));
    EXPECT_EQ(p.count, 128);
    EXPECT_EQ(p.next, 128);
    EXPECT_EQ(wordChars(7, "ab12", 0, 0, true).count, 4);
    EXPECT_EQ(wordChars(7, "ab12", 0, 0, false).count, 2);
}

TEST(CharScanners, ShiftCodesAreNeitherCountedNorEnds) {
    std::string t = "\x0E\x42\xC1\x0F";
    // The first call only consumes the shift-out and returns an empty piece at byte 1 with shift
    // 1. Both values must go into the next call, or 42 C1 would not be read as one character.
    CharPiece p = wordChars(11, t);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.start, 1);
    EXPECT_EQ(p.shift, 1);  // state at the piece start goes back to the caller
    p = wordChars(11, t, 1, 1);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.end, 3);
    EXPECT_EQ(p.outShift, 1);
}

TEST(Trim, IdeographicSpaceOnlyWithLeadingFlag) {
    std::string t = "\x81\x40 abc \x81\x40";
    const uint8_t *f = nullptr, *l = nullptr;
    uint8_t st = 0;
    // Flag 0x80 strips the front only: the double-byte space and the blank take 3 bytes, and the
    // end stays at 9. 0xA0 adds 0x20 for the back and leaves 3..6, just abc.
    hvk_TrimText(u(t), u(t) + t.size(), 1, 0x80, &f, &l, &st);
    EXPECT_EQ(f - u(t), 3);
    EXPECT_EQ(l - u(t), static_cast<long>(t.size()));
    hvk_TrimText(u(t), u(t) + t.size(), 1, 0x00, &f, &l, &st);
    EXPECT_EQ(f - u(t), 0);
    hvk_TrimText(u(t), u(t) + t.size(), 1, 0xA0, &f, &l, &st);
    EXPECT_EQ(f - u(t), 3);
    EXPECT_EQ(l - u(t), 6);
    std::string u8 = "\xE3\x80\x80 x\xE3\x80\x80";
    hvk_TrimText(u(u8), u(u8) + u8.size(), 34, 0xA0, &f, &l, &st);
    EXPECT_EQ(f - u(u8), 4);
    EXPECT_EQ(l - u(u8), 5);
    // Text of blanks alone gives two null pointers, not an empty range, so a caller must test for
    // null first.
    std::string blanks = " \t\x81\x40 ";
    hvk_TrimText(u(blanks), u(blanks) + blanks.size(), 1, 0xA0, &f, &l, &st);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(l, nullptr);
}

TEST(Trim, EbcdicShiftCodes) {
    std::string t = "\x0E\x42\xC1\x0F";
    for (int flags : {0x80, 0x00}) {
        const uint8_t *f = nullptr, *l = nullptr;
        uint8_t st = 0;
        // The leading shift code is passed over even without flag 0x80. The state must come back
        // as 1, since the kept text now starts inside the double-byte run.
        hvk_TrimText(u(t), u(t) + t.size(), 11, flags, &f, &l, &st);
        EXPECT_EQ(st, 1) << flags;
        EXPECT_EQ(f - u(t), 1) << flags;
    }
    // Trimming the back steps over mode changes: the blank, the shift-in, the double-byte blank
    // and the shift-out all go, leaving C1.
    std::string back = "\xC1\x0E\x40\x40\x0F\x40";
    const uint8_t *f = nullptr, *l = nullptr;
    uint8_t st = 0;
    hvk_TrimText(u(back), u(back) + back.size(), 11, 0x20, &f, &l, &st);
    EXPECT_EQ(l - u(back), 1);
    std::string lead = "\x40\x0E\x40\x40\xC1";
    hvk_TrimText(u(lead), u(lead) + lead.size(), 11, 0x80, &f, &l, &st);
    EXPECT_EQ(f - u(lead), 4);
}

TEST(Cells, LengthItemAndMarks) {
    uint8_t c[4] = {0, 0, 0, 0};
    // 300 is 0x12C: the high byte 1 goes first with 0x80 set, then 1F, then the low byte 2C. A
    // length of 5 needs no third byte.
    EXPECT_EQ(hvk_LengthCell(c, 300, 2), 3);
    EXPECT_EQ(hex(Bytes(c, c + 3)), "81 1F 2C");
    EXPECT_EQ(hvk_LengthCell(c, 5, 2), 2);
    EXPECT_EQ(hex(Bytes(c, c + 2)), "05 1F");
    uint8_t keep[3] = {7, 7, 7};
    EXPECT_EQ(hvk_LengthCell(keep, 5, 3), -1);
    EXPECT_EQ(hex(Bytes(keep, keep + 3)), "07 07 07");

    EXPECT_EQ(hvk_ItemLowCell(2, c, 5), 2);
    EXPECT_EQ(hex(Bytes(c, c + 2)), "05 0A");
    EXPECT_EQ(hvk_ItemHighCell(3, c, 5), 3);
    EXPECT_EQ(hex(Bytes(c, c + 3)), "05 00 0B");

    // The index-information record stores these routines.
    HvkCellSetMarkFn setMark = &hvk_CellSetMark;
    HvkCellTestMarkFn testMark = &hvk_CellTestMark;
    ASSERT_TRUE(setMark && testMark);
    uint8_t cell[3] = {0x21, 0x41, 0x02};
    // S replaces the first byte and W the last, giving 99 41 98. E then tests the first byte and
    // matches 0x99, while W finds 98 and does not.
    hvk_CellSetMark('S', cell, 0x99, 3);
    EXPECT_EQ(cell[0], 0x99);
    hvk_CellSetMark('W', cell, 0x98, 3);
    EXPECT_EQ(cell[2], 0x98);
    EXPECT_EQ(hvk_CellTestMark('E', cell, 0x99, 3), 1);
    EXPECT_EQ(hvk_CellTestMark('W', cell, 0x99, 3), 0);
}

Bytes numKey(double v, int item = 3) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t be[8];
    for (int i = 0; i < 8; ++i) be[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    uint8_t buf[16];
    int n = hvk_ItemKeyNum(be, item, 2, buf);
    return Bytes(buf, buf + n);
}

TEST(Cells, NumericItemKeysSortNumerically) {
    // 1.0 is 3F F0 and zeros; its sign bit is flipped to give BF F0 and the trailing zeros are
    // dropped. For -1.0 all bits of BF F0 00 are inverted to 40 0F FF, so negative keys sort below
    // positive ones.
    EXPECT_EQ(hex(numKey(1.0)), "03 1F BF F0");
    EXPECT_EQ(hex(numKey(0.0)), "03 1F 80 00");
    EXPECT_EQ(hex(numKey(-0.0)), "03 1F 80 00");
    EXPECT_EQ(hex(numKey(-1.0)), "03 1F 40 0F FF FF FF FF FF FF");
    // The item prefix takes three bytes here, so a 00 follows BF F0 to fill the last two-byte
    // cell.
    EXPECT_EQ(hex(numKey(1.0, 300)), "81 1F 2C BF F0 00");
    const double ordered[] = {-1e300, -2.5, -1.0, -0.5, 0.0, 0.5, 1.0, 2.5, 1e300};
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(numKey(ordered[i - 1]), numKey(ordered[i])) << ordered[i];
}

TEST(Cells, CharToCellAndCellIsChar) {
    HvkCpDesc d = desc(34);
    uint8_t c[3];
    hvk_CpCharToCell(&d, c, '(', nullptr);
    EXPECT_EQ(hex(Bytes(c, c + 3)), "21 28 04");
    Bytes fw = toCells(34, "\xEF\xBC\x88");
    // Zero means a match here, as with strcmp, whereas hvk_MaskCellIsWordChar below returns 1 for
    // yes. The full-width parenthesis matches the plain one.
    EXPECT_EQ(hvk_CpCellIsChar(&d, fw.data(), '(', nullptr), 0);
    EXPECT_NE(hvk_CpCellIsChar(&d, fw.data(), ')', nullptr), 0);
    HvkCpDesc d1 = desc(1);
    hvk_CpCharToCell(&d1, c, 'a', nullptr);
    EXPECT_EQ(hex(Bytes(c, c + 2)), "41 02");
    Bytes fa = toCells(1, "\x82\x81");  // full-width a
    EXPECT_EQ(hvk_CpCellIsChar(&d1, fa.data(), 'a', nullptr), 0);
    EXPECT_EQ(hvk_MaskCellIsWordChar(&d1, fa.data()), 1);
    EXPECT_EQ(hvk_MaskCellIsWordChar(&d1, toCells(1, "+").data()), 0);
}

TEST(Joining, PieceBoundaries) {
    HvkSpecialAlpha digits = special("", true);
    const uint8_t* n;
    uint8_t st = 0;
    struct Case {
        int cp;
        std::string_view text;
        const HvkSpecialAlpha* info;
        int expect;
    } starts[] = {
        {34, "abc", nullptr, 1}, {34, "\xE6\x97\xA5", nullptr, 0}, {34, "1", nullptr, 0},
        {34, "1", &digits, 1},   {34, "\xEF\xBD\xB6", nullptr, 0}, {1, "\x82\x60", nullptr, 0},
        {1, "a", nullptr, 1},    {11, "\xC1", nullptr, 1},         {7, " a", nullptr, 0},
    };
    for (const auto& c : starts)
        EXPECT_EQ(hvk_TextStartsWithWordChar(c.cp, u(c.text), &n, u(c.text) + c.text.size(), 0, c.info, &st),
                  c.expect)
            << c.cp << " " << hex(c.text);

    HvkCpDesc d34 = desc(34), d7 = desc(7);
    // The range covers only the c, and the cell must stand for that same character: the cell of x
    // gives 0 below, although both are letters.
    std::string prev = "abc";
    Bytes cell = toCells(34, "c");
    EXPECT_EQ(hvk_CellsEndWithWordChar(&d34, u(prev) + 2, u(prev) + 3, &n, cell.data(), 3, 0, nullptr, &st),
              1);
    std::string fwA = "\xEF\xBC\xA1";
    cell = toCells(34, fwA);
    EXPECT_EQ(hvk_CellsEndWithWordChar(&d34, u(fwA), u(fwA) + 3, &n, cell.data(), 3, 0, nullptr, &st), 0);
    cell = toCells(7, "c");
    EXPECT_EQ(hvk_CellsEndWithWordChar(&d7, u(prev) + 2, u(prev) + 3, &n, cell.data(), 2, 0, nullptr, &st),
              1);
    cell = toCells(7, "x");
    EXPECT_EQ(hvk_CellsEndWithWordChar(&d7, u(prev) + 2, u(prev) + 3, &n, cell.data(), 2, 0, nullptr, &st),
              0);
}

TEST(Units, SkipToUnitEnd) {
    HvkCpDesc d = desc(34);
    Bytes cells = toCells(34, "ab cd");
    // off is a byte offset moved in place: from 0 it stops on the blank cell at 6, and from 9 it
    // runs to the size, 15.
    int32_t off = 0;
    hvk_SkipToUnitEnd(&d, cells.data(), &off, static_cast<int32_t>(cells.size()));
    EXPECT_EQ(off, 6);
    off = 9;
    hvk_SkipToUnitEnd(&d, cells.data(), &off, static_cast<int32_t>(cells.size()));
    EXPECT_EQ(off, static_cast<int32_t>(cells.size()));
    cells = toCells(34, "\xEA\xB0\x80 \xEB\x82\x98");  // joined: stop at the joined syllable
    off = 0;
    hvk_SkipToUnitEnd(&d, cells.data(), &off, static_cast<int32_t>(cells.size()));
    EXPECT_EQ(off, 3);
    HvkCpDesc e = desc(15);
    cells = toCells(15, "\xC1\x40\xC2");
    off = 0;
    hvk_SkipToUnitEnd(&e, cells.data(), &off, static_cast<int32_t>(cells.size()));
    EXPECT_EQ(off, 2);
}

TEST(ItemNumbers, ParsedWithoutTheProcessLocale) {
    // A locale with a decimal comma must not change how "1.5" reads.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that old points to.
    std::string saved = old ? old : "C";
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // Two limits are covered besides malformed text: 1e999 overflows a double and is refused, and
    // 31 characters are accepted but 32 are not.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},
        {"-2", true, -2},
        {"+.25", true, 0.25},
        {"3.", true, 3},
        {"1e3", true, 1000},
        {"1.5E-2", true, 0.015},
        {"-0", true, -0.0},
        {"", false, 0},
        {".", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},
        {"1e", false, 0},
        {"e5", false, 0},
        {"--1", false, 0},
        {" 1", false, 0},
        {"1e999", false, 0},
        {"1234567890123456789012345678901", true, 1234567890123456789012345678901.0},
        {"12345678901234567890123456789012", false, 0},
    };
    for (const auto& c : cases) {
        double v = 99;
        EXPECT_EQ(hvk_ParseItemNumber(c.text, std::strlen(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked in the C locale only";
}

}  // namespace
