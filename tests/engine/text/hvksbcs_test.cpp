// Single-byte and mainframe code pages: range tables (6, 7, 8, 16..24), the
// reduced PC table (5), EBCDIC double-byte (10..14) with shift state and
// EBCDIC single-byte cell tables (15, 25..33).
#include <gtest/gtest.h>

#include "tests/engine/hvktext.h"

using namespace hvktest;

namespace {

struct CellCase {
    int cp;
    std::string_view text;
    const char* cells;
};

TEST(SingleByteCells, TellingRows) {
    const CellCase cases[] = {
        {7, "\xE9", "C9 02"},  // e acute folds to E acute
        {7, "\xC9", "C9 01"},
        {7, "\xB5", "B5 04"},  // micro sign is a symbol
        {7, "\xFF", "FF 02"},  // y diaeresis has no upper case here
        {7, "\x80", "80 FF"},  // outside every range
        {7, "a Z5!", "41 02 20 05 5A 01 35 06 21 04"},
        {7, "\x7F", "7F 04"},
        {8, "\x9F", "FF 01"},  // capital Y diaeresis folds to 0xFF
        {8, "\xFF", "FF 02"},
        {8, "\x8E", "8E 05"},  // shared with 1254 and 874, where it is unassigned
        {8, "\x9E", "9E 05"},
        {8, "\x80", "80 05"},  // euro sign
        {8, "\x8A", "8A 01"},
        {8, "\x9A", "8A 02"},
        {8, "\xB5", "B5 04"},
        {19, "\xDD", "49 01"},  // capital I with dot
        {19, "\xFD", "49 02"},  // dotless i
        {19, "\x9F", "FF 01"},
        {6, "\x90", "82 01"},  // 850: upper case folds to the lower-case byte
        {6, "\x82", "82 02"},
        {6, "\xC4", "C4 05"},   // box drawing
        {6, "\xB0", "B0 05"},   // shading
        {16, "\xB3", "A3 02"},  // l stroke
        {16, "\xB5", "B5 04"},
        {17, "\xFF", "DF 02"},  // Cyrillic ya
        {18, "\xF3", "D3 02"},  // Greek sigma
        {20, "\xE0", "E0 01"},  // Hebrew alef
        {20, "\xC0", "C0 01"},  // Hebrew point sheva
        {21, "\xC7", "C7 01"},  // Arabic alef
        {24, "\xA1", "A1 01"},  // Thai ko kai
        {5, "\xE9", "01 E9"},   // swapped cell of a letter
        {5, "\xC4", "05 C4"},
        {5, "\xFF", "FF FF"},
        {5, "!#aA5 ", "21 05 23 04 41 02 41 01 35 06 20 05"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(toCells(c.cp, c.text)), c.cells) << c.cp << ": " << hex(c.text);
}

TEST(SingleByteCells, ControlBytes) {
    for (int cp : {5, 6, 7, 8, 16, 24}) {
        EXPECT_EQ(hex(toCells(cp, "\x09", 0)), "09 FF") << cp;
        EXPECT_EQ(hex(toCells(cp, "\x09", 1)), "20 05") << cp;
    }
}

TEST(SingleByteClass, Letters) {
    struct Case {
        int cp;
        uint8_t b;
        int ctl, letter;
    } cases[] = {
        {7, 0xE9, 0, 'A'},  {7, 0xB5, 0, 'O'},  {7, '5', 0, 'N'},   {7, ' ', 0, 'B'},   {7, 0x05, 1, 'B'},
        {7, 0x05, 0, 'O'},  {7, 0x85, 1, 'O'},  {8, 0x8E, 0, 'O'},  {8, 0x9F, 0, 'A'},  {6, 0xC4, 0, 'O'},
        {20, 0xE0, 0, 'A'}, {5, 0xE9, 0, 'O'},  {5, 'a', 0, 'A'},   {5, 0x01, 1, 'B'},  {15, 0xC1, 0, 'A'},
        {15, 0x51, 0, 'A'}, {15, 0xF1, 0, 'N'}, {15, 0x40, 0, 'B'}, {15, 0x4B, 0, 'O'}, {15, 0x05, 1, 'B'},
        {15, 0xFF, 0, 'O'}, {28, 0xC1, 0, 'A'}, {29, 0x41, 0, 'A'}, {30, 0x41, 0, 'A'},
    };
    for (const auto& c : cases) {
        std::string t(1, static_cast<char>(c.b));
        Cls r = classify(c.cp, t, c.ctl);
        EXPECT_EQ(r.letter, c.letter) << c.cp << ": " << hex(t);
        EXPECT_EQ(r.len, 1);
    }
}

TEST(SingleByteText, RoundTripsAndSingleByteEquivalent) {
    EXPECT_EQ(toText(7, toCells(7, "Caf\xE9 au lait")), "CAF\xC9 AU LAIT");
    EXPECT_EQ(hex(toText(5, toCells(5, "a\xE9\xC4!"))), "41 E9 C4 21");
    HvkCpDesc d5 = desc(5), d7 = desc(7);
    Bytes c = toCells(5, "\xE9");
    EXPECT_EQ(hvk_CpCellToByte(&d5, c.data()), 0xE9);
    c = toCells(7, "\xE9");
    EXPECT_EQ(hvk_CpCellToByte(&d7, c.data()), 0xC9);
}

TEST(EbcdicCells, DoubleByteShiftState) {
    uint8_t st = 0;
    EXPECT_EQ(hex(toCells(11, "\x0E\x42\xC1\x0F\xC1", 0, nullptr, true, &st)), "C1 01 41 01");
    EXPECT_EQ(st, 0);
    st = 0;
    EXPECT_EQ(hex(toCells(11, "\x0E\x42\xC1", 0, nullptr, true, &st)), "C1 01");
    EXPECT_EQ(st, 1);  // the mode survives into the next piece
    EXPECT_EQ(hex(toCells(11, "\x42\xC2\x0F", 0, nullptr, true, &st)), "C2 01");
    EXPECT_EQ(st, 0);
    const CellCase cases[] = {
        {11, "\x0E\x42\x81\x0F", "C1 02"},  // full-width a
        {11, "\x0E\x42\xF1\x0F", "F1 06"},
        {11, "\x0E\x40\x40\x0F", "20 05"},
        {11, "\x0E\x45\x41\x0F", "45 41"},
        {11, "\x0E\x45\x0F", "FF FF"},  // pair cut by the shift-in
        {11, "\x81\xF1\x40", "41 02 31 06 20 05"},
        {11, "\x4B", "42 4B"},  // single-byte punctuation: its double-byte pair
        {11, "\x05", "05 FF"},
        {10, "\x86\xBE", "43 C0"},  // voiced katakana
        {10, "\x9D\xBF", "43 D5"},  // semi-voiced
        {10, "\x83\xBE", "43 D4"},
        {11, "\x63\xBE", "43 D4"},
        {11, "\x9B\xBF", "43 D5"},
        {10, "\x62", "41 02"},  // code page 10 keeps lower-case Latin at 0x62
    };
    for (const auto& c : cases) EXPECT_EQ(hex(toCells(c.cp, c.text)), c.cells) << c.cp << ": " << hex(c.text);
    EXPECT_EQ(hex(toCells(11, "\x05", 1)), "20 05");
}

TEST(EbcdicCells, KoreanJoin) {
    std::string t = "\x0E\x88\x61\x40\x40\x88\x62\x0F";
    EXPECT_EQ(hex(toCells(13, t)), "88 61 25 62");
    EXPECT_EQ(hex(toCells(13, t, 0, nullptr, false)), "88 61 20 05 88 62");
    EXPECT_EQ(hex(toText(13, toCells(13, t))), "0E 88 61 40 40 88 62");  // the caller adds the shift-in
    // A shift back to single-byte blanks keeps the join point.
    EXPECT_EQ(hex(toCells(13, "\x0E\x88\x61\x0F\x40\x0E\x88\x62\x0F")), "88 61 25 62");
    EXPECT_EQ(hex(toCells(13, "\x0E\x88\x61\x0F\xC1\x0E\x88\x62\x0F")), "88 61 41 01 88 62");
}

TEST(EbcdicText, ShiftCodesAroundDoubleByteRuns) {
    uint8_t st = 0;
    Bytes cells = toCells(11, "\xC1\x0E\x45\x41\x40\x40\x45\x42\x0F\x81");
    ASSERT_EQ(hex(cells), "41 01 45 41 20 05 45 42 41 02");
    EXPECT_EQ(hex(toText(11, cells, false, &st)), "C1 0E 45 41 40 40 45 42 0F C1");
    EXPECT_EQ(st, 0);
    st = 0;
    EXPECT_EQ(hex(toText(11, toCells(11, "\x0E\x45\x41\x0F"), false, &st)), "0E 45 41");
    EXPECT_EQ(st, 1);  // the caller closes the run
}

TEST(EbcdicSingle, CellTables) {
    const CellCase cases[] = {
        {15, "\xC1", "41 01"}, {15, "\x81", "41 02"}, {15, "\x51", "51 02"},  // e acute
        {15, "\x71", "51 01"},                                                // E acute shares its byte
        {15, "\x40", "20 05"}, {15, "\xF0", "30 06"}, {15, "\x4B", "4B 04"},
        {15, "\x05", "05 FF"}, {28, "\xC1", "41 01"}, {30, "\x41", "41 01"},  // Hebrew alef
    };
    for (const auto& c : cases) EXPECT_EQ(hex(toCells(c.cp, c.text)), c.cells) << c.cp << ": " << hex(c.text);
    // Back to text: A..Z upper case, other letters are not found.
    EXPECT_EQ(hex(toCells(15, "\xCB\xEB")), "CB 02 CB 01");  // o circumflex
    EXPECT_EQ(hex(toText(15, toCells(15, "\xC1\x81\x40\xCB\xF1\x4B"))), "C1 C1 40 00 F1 4B");
    HvkCpDesc d = desc(15);
    uint8_t cell[2] = {0x41, 0x02};
    EXPECT_EQ(hvk_CpCellToByte(&d, cell), 0xC1);
    EXPECT_EQ(cell[1], 0x01);  // the class is changed in the given cell
}

TEST(EbcdicSingle, EveryCodePageHasItsTable) {
    for (int cp : {15, 25, 26, 27, 28, 29, 30, 31, 32, 33}) {
        EXPECT_EQ(hex(toCells(cp, "\x40")), "20 05") << cp;
        EXPECT_EQ(hex(toCells(cp, "\xF5")), "35 06") << cp;
    }
    for (int cp : {15, 25, 26, 28, 31, 32, 33}) EXPECT_EQ(hex(toCells(cp, "\xC1\x81")), "41 01 41 02") << cp;
    // Cyrillic, Greek and Hebrew tables differ from the Latin ones.
    EXPECT_NE(hex(toCells(27, "\x59")), hex(toCells(15, "\x59")));
    EXPECT_NE(hex(toCells(29, "\x41")), hex(toCells(15, "\x41")));
}

TEST(EbcdicClass, ShiftAndLetters) {
    std::string t = "\x0E\x42\xC1\x0F";
    const uint8_t* p = u(t);
    const uint8_t* e = p + t.size();
    uint8_t st = 0;
    const uint8_t* next;
    EXPECT_EQ(hvk_CpNextCharClass(11, p, &next, e, nullptr, 0, nullptr, &st), 'S');
    EXPECT_EQ(st, 1);
    EXPECT_EQ(hvk_CpNextCharClass(11, next, &next, e, nullptr, 0, nullptr, &st), 'A');
    EXPECT_EQ(next, p + 3);
    EXPECT_EQ(hvk_CpNextCharClass(11, next, &next, e, nullptr, 0, nullptr, &st), 'S');
    EXPECT_EQ(st, 0);
    struct Case {
        int cp;
        std::string_view text;
        uint8_t shift;
        int letter;
        long len;
    } cases[] = {
        {11, "\x40", 0, 'B', 1},
        {11, "\x40\x40", 1, 'B', 2},
        {11, "\x42\xF1", 1, 'N', 2},
        {11, "\x45\x41", 1, 'O', 2},
        {11, "\x45", 1, 'O', 1},
        {11, "\x45\x20", 1, 'O', 1},
        {11, "\xF1", 0, 'N', 1},
        {11, "\x81", 0, 'A', 1},
        {10, "\x62", 0, 'A', 1},
        {10, "\x81", 0, 'O', 1},
        {10, "\x86\xBE", 0, 'O', 2},
        {11, "\x63\xBE", 0, 'O', 2},
        {13, "\x88\x61\x40\x40\x88\x62", 1, 'O', 4},
        {13, "\x88\x61\x0F\x40\x0E\x88\x62", 1, 'O', 5},
        {13, "\x88\x61\x0F\xC1", 1, 'O', 2},
    };
    for (const auto& c : cases) {
        uint8_t s = c.shift;
        Cls r = classify(c.cp, c.text, 0, nullptr, &s);
        EXPECT_EQ(r.letter, c.letter) << c.cp << ": " << hex(c.text);
        EXPECT_EQ(r.len, c.len) << c.cp << ": " << hex(c.text);
        EXPECT_EQ(s, c.shift) << "look-ahead leaves the state";
    }
}

TEST(EbcdicMisc, FullStopAndSingleByteEquivalent) {
    HvkCpDesc d = desc(10);
    uint8_t stop[2] = {0x43, 0x41};
    EXPECT_TRUE(hvk_CpIsFullStop(&d, stop));
    HvkCpDesc d13 = desc(13);
    EXPECT_FALSE(hvk_CpIsFullStop(&d13, stop));
    HvkCpDesc d11 = desc(11);
    Bytes c = toCells(11, "\x0E\x42\x4B\x0F");  // full-width full stop
    EXPECT_EQ(hvk_CpCellToByte(&d11, c.data()), 0x4B);
}

}  // namespace
