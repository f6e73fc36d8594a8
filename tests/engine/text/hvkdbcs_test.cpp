// Double-byte Asian code pages 1, 2, 3, 4, 9, 35, 36: cells, classes, Korean
// syllables.
#include <gtest/gtest.h>

#include "tests/engine/hvktext.h"

using namespace hvktest;

namespace {

struct CellCase {
    int cp;
    std::string_view text;
    const char* cells;
};

TEST(DbcsCells, TellingRows) {
    const CellCase cases[] = {
        {1, "\xB6\xDE", "83 4B"},  // voiced ka
        {1, "\xCA\xDF", "83 70"},  // semi-voiced ha
        {1, "\xB3\xDE", "83 94"},  // voiced u
        {1, "\xB6", "83 4A"},
        {1, "\xA1", "81 42"},      // half-width full stop
        {1, "\x82\x60", "41 01"},  // full-width A
        {1, "\x82\x81", "41 02"},
        {1, "\x82\x4F", "30 06"},
        {1, "A", "41 01"},
        {1, "a", "41 02"},
        {1, "\\", "81 8F"},  // the yen position
        {1, "~", "81 50"},   // the overline position
        {1, "\"", "FA 57"},
        {1, "'", "FA 56"},
        {1, "!", "81 49"},
        {1, " ", "20 05"},
        {1, "\x81\x40", "20 05"},
        {1, "\x80", "80 FF"},
        {1, "\xA0", "A0 FF"},
        {1, "\xFD", "FD FF"},
        {1, "\x7F", "7F FF"},
        {1, "\x88\x9F", "88 9F"},
        {1, "\x82", "FF FF"},            // lead byte cut off
        {1, "\x82\x20", "FF FF 20 05"},  // bad trail: the lead alone
        {1, "\x81\x5D", "81 5D"},
        {2, "\xA2\xCF", "41 01"},
        {2, "\xA2\xE9", "41 02"},
        {2, "\xA3\x40", "57 02"},
        {2, "\xA3\x43", "5A 02"},
        {2, "\xA2\xAF", "30 06"},
        {2, "\xA1\x40", "20 05"},
        {2, "\xA4\x30", "FF FF 30 06"},
        {2, "\x80\xFF", "80 FF FF FF"},
        {3, "\xA3\xC1", "41 01"},
        {3, "\xA1\xA1", "20 05"},
        {3, "\x7F", "FF FF"},
        {3, "\xB0\x40", "FF FF A3 C0"},
        {4, "\xA3\xE1", "41 02"},
        {4, "\x85", "85 FF"},
        {4, "\x8C\xA1", "8C A1"},
        {4, "\x8C\x50", "FF FF 50 01"},
        {9, "\xA3\xB0", "30 06"},
        {9, "\x81\x7F", "FF FF 7F FF"},
        {9, "\x81\x40", "81 40"},
        {35, "\x8F\xB0\xA1", "50 A1"},
        {35, "\x8E\xB6", "A5 AB"},
        {35, "\x8E\xB6\x8E\xDE", "A5 AC"},
        {35, "\x8E\xB3\x8E\xDE", "A5 F4"},
        {35, "\x8E\xCA\x8E\xDF", "A5 D1"},
        {35, "\xA3\xC1", "41 01"},
        {35, "\x8E", "8E FF"},
        {36, "\x8E\xA2\xA1\xA1", "41 A1"},
        {36, "\x8E\xA3\xC1\xC1", "61 61"},
        {36, "\x8E\xA4\xC1\xC1", "C1 61"},
        {36, "\xA4\xC1", "41 01"},
        {36, "\xA4\xDB", "41 02"},
        {36, "\xA4\xA1", "30 06"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(toCells(c.cp, c.text)), c.cells) << c.cp << ": " << hex(c.text);
}

TEST(DbcsCells, SpecialAlphabetInShiftJis) {
    HvkSpecialAlpha sa = special("-");
    EXPECT_EQ(hex(toCells(1, "-", 0, &sa)), "2D 01");
    EXPECT_EQ(hex(toCells(1, "\x81\x5D", 0, &sa)), "2D 01");  // its row-0x81 form
    EXPECT_EQ(hex(toCells(1, "+", 0, &sa)), "81 7B");
    EXPECT_EQ(hex(toCells(2, "-", 0, &sa)), hex(toCells(2, "-")));  // only code page 1 reads it
}

TEST(DbcsCells, VoicedMarkFromTheContinuation) {
    std::string piece = "a\xB6", rest =
                                     "\xDE"
                                     "b";
    HvkCont cont{u(rest), u(rest) + rest.size()};
    HvkCpDesc d = desc(1);
    uint8_t out[16];
    int32_t len = sizeof out;
    uint8_t st = 0;
    hvk_CpToCells(&d, u(piece), u(piece) + piece.size(), &cont, 0, out, &len, nullptr, nullptr, &st);
    EXPECT_EQ(hex(Bytes(out, out + len)), "41 02 83 4B");
    EXPECT_EQ(cont.pos, u(rest) + 1);
}

TEST(DbcsCells, KoreanJoin) {
    std::string text = "\xB0\xA1 \xB3\xAA";
    EXPECT_EQ(hex(toCells(3, text)), "B0 A1 53 AA");
    EXPECT_EQ(hex(toCells(3, text, 0, nullptr, false)), "B0 A1 20 05 B3 AA");
    EXPECT_EQ(hex(toText(3, toCells(3, text))), hex(text));
    EXPECT_EQ(hex(toText(3, toCells(3, text), true)), "B0 A1 53 AA");
    EXPECT_EQ(hex(toCells(3, "\xB0\xA1\xA1\xA1\xB3\xAA")), "B0 A1 53 AA");  // ideographic space
    EXPECT_EQ(hex(toCells(3, "\xB0\xA1 a \xB3\xAA")), "B0 A1 20 05 41 02 20 05 B3 AA");
}

TEST(DbcsText, RoundTrips) {
    struct Case {
        int cp;
        std::string_view text, back;
    } cases[] = {
        {1, "ab\x88\x9F\x82\x60",
         "AB\x88\x9F"
         "A"},
        {2, "\xA4\x40 x", "\xA4\x40 X"},
        {35, "\x8F\xB0\xA1\xB0\xA1", "\x8F\xB0\xA1\xB0\xA1"},
        {36, "\x8E\xA2\xA1\xA1", "\x8E\xA2\xA1\xA1"},
        {36, "\x8E\xA3\xC1\xC1", "\x8E\xAD\xC1\xC1"},  // odd planes come back as plane 13
        {36, "\x8E\xA4\xC1\xC1", "\x8E\xAC\xC1\xC1"},  // even planes as plane 12
        {9, "\x81\x40", "\x81\x40"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(toText(c.cp, toCells(c.cp, c.text))), hex(c.back)) << c.cp;
}

TEST(DbcsClass, Letters) {
    HvkSpecialAlpha sa = special("-");
    struct Case {
        int cp;
        std::string_view text;
        const HvkSpecialAlpha* sa;
        int letter;
        long len;
    } cases[] = {
        {1, "\x82", nullptr, 'O', 1},
        {1, "\x82\x60", nullptr, 'A', 2},
        {1, "\x82\x4F", nullptr, 'N', 2},
        {1, "\x81\x40", nullptr, 'B', 2},
        {1, "\x88\x9F", nullptr, 'O', 2},
        {1, "\xB6\xDE", nullptr, 'O', 2},
        {1,
         "\xB6"
         "a",
         nullptr, 'O', 1},
        {1, "\xCA\xDF", nullptr, 'O', 2},
        {1, "\xB6\xDF", nullptr, 'O', 1},  // ka takes no semi-voiced mark
        {1, "5", &sa, 'N', 1},
        {1, "5", nullptr, 'N', 1},
        {1, "-", &sa, 'A', 1},
        {1, "-", nullptr, 'O', 1},
        {1, "\x81\x5D", &sa, 'A', 2},
        {1, "\x81\x5D", nullptr, 'O', 2},
        {1, "\x82\x20", nullptr, 'O', 1},
        {2, "\xA2\xCF", nullptr, 'A', 2},
        {2, "\xA3\x43", nullptr, 'A', 2},
        {2, "\xA2\xAF", nullptr, 'N', 2},
        {2, "\xA1\x40", nullptr, 'B', 2},
        {2, "-", &sa, 'O', 1},
        {3, "\xB0\xA1  \xB3\xAA", nullptr, 'O', 4},  // blanks belong to the first syllable
        {3, "\xB0\xA1 a", nullptr, 'O', 2},
        {3, "\xB0\xA1 ", nullptr, 'O', 2},
        {3, "\xA3\xC1", nullptr, 'A', 2},
        {9, "\x81\x7F", nullptr, 'O', 1},
        {35, "\x8F\xB0\xA1", nullptr, 'O', 3},
        {35, "\x8F\xB0", nullptr, 'O', 2},
        {35, "\x8F\x41\x41", nullptr, 'O', 1},
        {35, "\x8E\xB6\x8E\xDE", nullptr, 'O', 4},
        {35, "\x8E\xB6", nullptr, 'O', 2},
        {36, "\x8E\xA2\xA1\xA1", nullptr, 'O', 4},
        {36, "\x8E\xA2\xA1", nullptr, 'O', 3},
        {36, "\xA4\xA1", nullptr, 'N', 2},
    };
    for (const auto& c : cases) {
        Cls r = classify(c.cp, c.text, 0, c.sa);
        EXPECT_EQ(r.letter, c.letter) << c.cp << ": " << hex(c.text);
        EXPECT_EQ(r.len, c.len) << c.cp << ": " << hex(c.text);
    }
}

TEST(DbcsClass, KanaTakesItsMarkFromTheContinuation) {
    std::string piece = "\xB6", rest = "\xDE";
    HvkCont cont{u(rest), u(rest) + 1};
    const uint8_t* next = nullptr;
    uint8_t st = 0;
    EXPECT_EQ(hvk_CpNextCharClass(1, u(piece), &next, u(piece) + 1, &cont, 0, nullptr, &st), 'O');
    EXPECT_EQ(cont.pos, u(rest) + 1);
    EXPECT_EQ(next, u(rest) + 1);
}

TEST(DbcsMisc, FullStopAndSingleByteEquivalent) {
    struct Stop {
        int cp;
        uint8_t a, b;
        bool stop;
    } stops[] = {{1, 0x81, 0x42, true},  {2, 0xA1, 0x43, true},  {4, 0xA1, 0xA3, true},
                 {9, 0xA1, 0xA3, true},  {35, 0xA1, 0xA3, true}, {36, 0xA1, 0xA4, true},
                 {3, 0xA1, 0xA3, false}, {7, '.', 4, false}};
    for (const auto& s : stops) {
        HvkCpDesc d = desc(s.cp);
        uint8_t cell[2] = {s.a, s.b};
        EXPECT_EQ(hvk_CpIsFullStop(&d, cell), s.stop) << s.cp;
    }
    HvkCpDesc d1 = desc(1);
    Bytes c = toCells(1, "\x81\x49");  // full-width '!'
    EXPECT_EQ(hvk_CpCellToByte(&d1, c.data()), '!');
    c = toCells(1, "\x83\x4A");  // katakana ka
    EXPECT_EQ(hvk_CpCellToByte(&d1, c.data()), 0xB6);
    c = toCells(1, "\x88\x9F");
    EXPECT_EQ(hvk_CpCellToByte(&d1, c.data()), 0);
    HvkCpDesc d2 = desc(2);
    c = toCells(2, "(");
    EXPECT_EQ(hvk_CpCellToByte(&d2, c.data()), '(');
}

TEST(Korean, SyllableUnits) {
    HvkCpDesc d = desc(3);
    Bytes cells = toCells(3,
                          "\xB0\xA1\xB3\xAA"
                          "a");
    HvkKoreanUnit* units = reinterpret_cast<HvkKoreanUnit*>(1);
    HvkRc rc = hvk_CpKoreanUnits(&d, 'W', cells.data(), static_cast<int32_t>(cells.size()), 50, &units);
    ASSERT_EQ(rc.rc, 0);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0].used, 1);
    EXPECT_EQ(hex(Bytes(units[0].cell, units[0].cell + 2)), "50 A1");
    EXPECT_EQ(units[0].weight, 100);
    EXPECT_EQ(units[1].used, 1);
    EXPECT_EQ(units[1].weight, 80);
    EXPECT_EQ(units[2].used, 0);
    hvk_KoreanUnitsFree(&units);
    EXPECT_EQ(units, nullptr);

    // Precision 100 looks at the first cell only.
    cells = toCells(3, "a\xB0\xA1");
    hvk_CpKoreanUnits(&d, 'W', cells.data(), static_cast<int32_t>(cells.size()), 100, &units);
    EXPECT_EQ(units, nullptr);
    hvk_CpKoreanUnits(&d, 'W', cells.data(), static_cast<int32_t>(cells.size()), 50, &units);
    ASSERT_NE(units, nullptr);
    hvk_KoreanUnitsFree(&units);
    hvk_CpKoreanUnits(&d, 'B', cells.data(), static_cast<int32_t>(cells.size()), 50, &units);
    EXPECT_EQ(units, nullptr);
    // A word without a syllable takes no table; one whose syllable comes
    // last has it at its place.
    cells = toCells(3, "ab");
    hvk_CpKoreanUnits(&d, 'W', cells.data(), static_cast<int32_t>(cells.size()), 50, &units);
    EXPECT_EQ(units, nullptr);
    cells = toCells(3, "ab\xB0\xA1");
    hvk_CpKoreanUnits(&d, 'W', cells.data(), static_cast<int32_t>(cells.size()), 50, &units);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0].used, 0);
    EXPECT_EQ(units[1].used, 0);
    EXPECT_EQ(units[2].used, 1);
    EXPECT_EQ(units[2].weight, 80);
    EXPECT_EQ(hex(Bytes(units[2].cell, units[2].cell + 2)), "50 A1");
    hvk_KoreanUnitsFree(&units);

    HvkCpDesc d34 = desc(34);
    cells = toCells(34, "\xEA\xB0\x80 \xEB\x82\x98");
    hvk_CpKoreanUnits(&d34, 'W', cells.data(), static_cast<int32_t>(cells.size()), 50, &units);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(hex(Bytes(units[0].cell, units[0].cell + 3)), "FA B0 80");
    EXPECT_EQ(hex(Bytes(units[1].cell, units[1].cell + 3)), "EB 82 98");
    hvk_KoreanUnitsFree(&units);

    HvkCpDesc d7 = desc(7);
    hvk_CpKoreanUnits(&d7, 'W', cells.data(), 6, 50, &units);
    EXPECT_EQ(units, nullptr);
    EXPECT_TRUE(hvk_CpIsKoreanCapable(&d34));
    EXPECT_FALSE(hvk_CpIsKoreanCapable(&d7));
}

TEST(Korean, Marks) {
    HvkCpDesc d = desc(3);
    // plain, joined, plain after a syllable, Latin, plain after Latin
    Bytes cells = {0xB0, 0xA1, 0x53, 0xAA, 0xB3, 0xAA, 0x41, 0x02, 0xB3, 0xAA};
    const char expect[] = {'M', 'M', 'O', 'N', 'M'};
    HvkKoreanMarkRoutine mark = hvk_CpKoreanMarkRoutine(&d);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mark(&d, cells.data(), cells.data() + 2 * i), expect[i]) << i;
    EXPECT_EQ(hvk_CpKoreanMark(&d, cells.data() + 6, cells.data() + 6), 'N');
}

TEST(Korean, MarksHaveTheirLeadBytes) {
    for (int cp : {3, 13, 34, 37, 7}) {
        HvkCpDesc d = desc(cp);
        uint8_t lead[256];
        hvk_CpKoreanMarkLeads(&d, lead);
        // A cell the routine marks, first in a word or after a Latin letter,
        // always has a lead byte of the table.
        const int cs = hvk_CharCellSize(&d);
        for (int b = 0; b < 256; ++b)
            for (int x = 0; x < 256; ++x) {
                uint8_t cells[6] = {0x41, 0x41, 0x02};
                if (cs == 2) cells[1] = 0x02;
                uint8_t* cell = cells + cs;
                cell[0] = static_cast<uint8_t>(b);
                cell[1] = static_cast<uint8_t>(x);
                bool marked =
                    hvk_CpKoreanMark(&d, cell, cell) == 'M' || hvk_CpKoreanMark(&d, cells, cell) == 'M';
                if (marked) {
                    ASSERT_EQ(1, lead[b]) << cp << " " << b << " " << x;
                }
            }
        EXPECT_EQ(0, lead[0x41]) << cp;
        EXPECT_EQ(cp == 7 ? 0 : 1, lead[cp == 34 || cp == 37 ? 0xEA : cp == 13 ? 0x84 : 0xB0]) << cp;
    }
}

}  // namespace
