// UTF-8 code pages 34 and 37: cells, classification, marks and round trips.
#include <gtest/gtest.h>

#include "tests/engine/hvktext.h"

using namespace hvktest;

namespace {

// One row of the cell table: toCells turns text into three-byte cells, and the row passes when
// their hex dump equals cells. An ASCII letter's cell is 21, the letter folded to its capital,
// then a class, so "a" gives 21 41 02 and "A" gives 21 41 01: only the class still tells the case.
struct CellCase {
    const char* name;
    std::string_view text;
    const char* cells;
};

// Classes in the third byte, as the rows show them: 01 capital, 02 small, 03 letter without case,
// 04 symbol, 05 blank, 06 digit. Ideographs and kana carry no class, since all three bytes of the
// cell are the character's own.
TEST(Utf8Cells, TellingRows) {
    // Full-width forms land on ASCII: U+FF21 less 0xFEE0 is 0x41, hence 21 41 01. A voiced mark
    // adds one to the kana and a semi-voiced mark two: ha E3 83 8F becomes E3 83 91, while ta E3
    // 82 BF has no room left in its last byte and carries to E3 83 80.
    const CellCase cases[] = {
        {"e acute", "\xC3\xA9", "C3 89 02"},
        {"E acute", "\xC3\x89", "C3 89 01"},
        {"y diaeresis keeps its bytes", "\xC3\xBF", "C3 BF 02"},
        {"capital Y diaeresis folds onto them", "\xC5\xB8", "C3 BF 01"},
        {"sharp s", "\xC3\x9F", "C3 9F 02"},
        {"capital sharp s folds with sharp s", "\xE1\xBA\x9E", "C3 9F 01"},
        {"s cedilla", "\xC5\x9F", "C5 9E 02"},
        {"capital I with dot", "\xC4\xB0", "C4 B0 01"},
        {"dotless i", "\xC4\xB1", "C4 B1 02"},
        {"final sigma folds with sigma", "\xCF\x82", "CE A3 02"},
        {"theta symbol folds with theta", "\xCF\x91", "CE 98 02"},
        {"long s keeps its bytes", "\xC5\xBF", "C5 BF 02"},
        {"sigma folds across leads", "\xCF\x83", "CE A3 02"},
        {"micro sign", "\xC2\xB5", "C2 B5 04"},
        {"no-break space", "\xC2\xA0", "C2 A0 04"},
        {"dz digraph", "\xC7\x86", "C7 84 02"},
        {"ASCII lower", "a", "21 41 02"},
        {"ASCII upper", "A", "21 41 01"},
        {"ASCII digit", "7", "21 37 06"},
        {"ASCII symbol", "-", "21 2D 04"},
        {"blank", " ", "20 20 05"},
        {"ideographic space", "\xE3\x80\x80", "20 20 05"},
        {"control byte", "\x01", "01 21 FF"},
        {"danda", "\xE0\xA5\xA4", "21 2E 04"},
        {"double danda", "\xE0\xA5\xA5", "21 2E 04"},
        {"devanagari ka", "\xE0\xA4\x95", "64 95 03"},
        {"Georgian small letter folds to its capital", "\xE1\x83\x90", "82 A0 02"},
        {"Latin extended additional", "\xE1\xB8\x81", "B8 80 02"},
        {"full-width exclamation", "\xEF\xBC\x81", "21 21 04"},
        {"full-width A", "\xEF\xBC\xA1", "21 41 01"},
        {"full-width a", "\xEF\xBD\x81", "21 41 02"},
        {"full-width zero", "\xEF\xBC\x90", "21 30 06"},
        {"half-width ka", "\xEF\xBD\xB6", "E3 82 AB"},
        {"half-width full stop", "\xEF\xBD\xA1", "E3 80 82"},
        {"half-width ka with voiced mark", "\xEF\xBD\xB6\xEF\xBE\x9E", "E3 82 AC"},
        {"half-width u with voiced mark", "\xEF\xBD\xB3\xEF\xBE\x9E", "E3 83 B4"},
        {"half-width ha with semi-voiced mark", "\xEF\xBE\x8A\xEF\xBE\x9F", "E3 83 91"},
        {"half-width ta with voiced mark carries", "\xEF\xBE\x80\xEF\xBE\x9E", "E3 83 80"},
        {"full-width yen", "\xEF\xBF\xA5", "C2 A5 04"},
        {"full-width not sign", "\xEF\xBF\xA2", "C2 AC 04"},
        {"CJK ideograph", "\xE6\x97\xA5", "E6 97 A5"},
        {"plane 2 ideograph", "\xF0\xA0\x80\x80", "A0 80 80"},
        {"four bytes outside plane 2 lose two bytes", "\xF0\x9F\x98\x80", "FF FF FF 98 FF FF 80 FF FF"},
        {"lone lead at the end", "\xC3", "FF FF FF"},
        {"stray continuation byte", "\x80", "80 FF FF"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // says which one failed.
    for (const auto& c : cases) EXPECT_EQ(hex(toCells(34, c.text)), c.cells) << c.name;
}

// What a cell is to the characters a reader sees, and the cells older
// indexes held a letter under that case folding moved.
TEST(Utf8Cells, ClustersAndOlderForms) {
    // Each text here converts to exactly one cell, because hvk_U8CellCluster judges a single cell.
    // The zero-width joiner carries two flags at once, so the flags are compared as a whole and
    // not tested bit by bit.
    struct Row {
        const char* name;
        std::string_view text;
        uint8_t cluster;
    } rows[] = {
        {"variation selector 16", "\xEF\xB8\x8F", HVK_CLUSTER_EXTEND},
        {"combining enclosing keycap", "\xE2\x83\xA3", HVK_CLUSTER_EXTEND},
        {"zero-width joiner", "\xE2\x80\x8D", HVK_CLUSTER_EXTEND | HVK_CLUSTER_ZWJ},
        {"kana voiced mark", "\xE3\x82\x99", HVK_CLUSTER_EXTEND},
        {"ideograph", "\xE6\x97\xA5", 0},
        {"katakana", "\xE3\x83\x91", 0},
        {"digit", "1", 0},
    };
    for (const Row& r : rows) {
        // The call gets only a pointer and no length, so the size is asserted before the cell is
        // handed over.
        const Bytes cells = toCells(34, r.text);
        ASSERT_EQ(cells.size(), 3u) << r.name;
        EXPECT_EQ(hvk_U8CellCluster(cells.data()), r.cluster) << r.name;
    }
    // A regional indicator (U+1F1E9): a lead cell, then two that go on with it.
    const Bytes ri = toCells(34, "\xF0\x9F\x87\xA9");
    // Four bytes outside plane 2 become three cells, so the indicator fills nine bytes. The lead
    // cell alone reports 0; the other two name their place in the indicator, at offsets 3 and 6.
    ASSERT_EQ(ri.size(), 9u);
    const uint8_t* c = ri.data();
    EXPECT_EQ(hvk_U8CellCluster(c), 0);
    EXPECT_EQ(hvk_U8CellCluster(c + 3), HVK_CLUSTER_EXTEND | HVK_CLUSTER_RI_SECOND);
    EXPECT_EQ(hvk_U8CellCluster(c + 6), HVK_CLUSTER_EXTEND | HVK_CLUSTER_RI_THIRD);

    // The forms are complete cells, class byte included, in the order the function delivers them.
    // An empty list means that the letter's cell has no older form.
    struct Older {
        std::string_view text;
        std::vector<std::string> forms;
    } older[] = {
        {"\xCF\x83", {"CF 82 02"}},              // sigma: the final sigma's own bytes
        {"\xCE\xB8", {"CF 91 02", "CF B4 02"}},  // theta: the theta symbol's and capital's
        {"\xC3\x9F", {"BA 9E 02"}},              // sharp s: the capital's row bytes
        {"\xC3\xA9", {}},                        // e acute: never moved
    };
    for (const Older& o : older) {
        const Bytes cells = toCells(34, o.text);
        uint8_t forms[3][3];
        // The last argument is the room in forms, and the result is the number of entries filled.
        // The array starts uninitialised, so only the first n entries may be read.
        const int32_t n = hvk_U8LegacyForms(cells.data(), forms, 3);
        std::vector<std::string> got;
        for (int32_t i = 0; i < n; ++i) got.push_back(hex(Bytes(forms[i], forms[i] + 3)));
        EXPECT_EQ(got, o.forms) << hex(cells);
    }
}

// The third argument of toCells decides about control bytes: with 1 a tab becomes the ordinary
// blank cell, with 0 it keeps its own byte in front, followed by 21 FF.
TEST(Utf8Cells, ControlBytesAsBlanks) {
    EXPECT_EQ(hex(toCells(34, "\x09", 1)), "20 20 05");
    EXPECT_EQ(hex(toCells(34, "\x09", 0)), "09 21 FF");
}

TEST(Utf8Cells, SpecialAlphabetMakesLetters) {
    // Members of the special alphabet change class only: "-" stays 21 2D but goes from 04 to 01.
    // The full-width hyphen is folded to ASCII and counts as a member too, while "+" is not in the
    // set and stays a symbol.
    HvkSpecialAlpha sa = special("-_");
    EXPECT_EQ(hex(toCells(34, "-", 0, &sa)), "21 2D 01");
    EXPECT_EQ(hex(toCells(34, "\xEF\xBC\x8D", 0, &sa)), "21 2D 01");  // full-width hyphen-minus
    EXPECT_EQ(hex(toCells(34, "+", 0, &sa)), "21 2B 04");
    // The unjoined table takes no special alphabet.
    EXPECT_EQ(hex(toCells(34, "-", 0, nullptr, false)), "21 2D 04");
}

TEST(Utf8Cells, KoreanSyllablesJoinAcrossBlanks) {
    // U+AC00 U+B098 with two kinds of blank between them.
    std::string text = "\xEA\xB0\x80 \xE3\x80\x80\xEB\x82\x98";
    // Both blanks vanish, and the lead byte of the second syllable goes from EB to FB. That byte
    // is what still tells a joined syllable from an adjacent one.
    EXPECT_EQ(hex(toCells(34, text)), "EA B0 80 FB 82 98");
    // With the last argument false nothing is joined: each blank gives its own cell and the
    // syllable keeps EB, twelve bytes instead of six.
    EXPECT_EQ(hex(toCells(34, text, 0, nullptr, false)), "EA B0 80 20 20 05 20 20 05 EB 82 98");
    // Adjacent syllables keep their plain form; a Latin letter breaks the join.
    EXPECT_EQ(hex(toCells(34, "\xEA\xB0\x80\xEB\x82\x98")), "EA B0 80 EB 82 98");
    EXPECT_EQ(hex(toCells(34, "\xEA\xB0\x80 a \xEB\x82\x98")),
              "EA B0 80 20 20 05 21 41 02 20 20 05 EB 82 98");
}

TEST(Utf8Cells, JoinMovesPositionMapEntries) {
    std::string text = "\xEA\xB0\x80 \xEB\x82\x98";
    // Bytes 0 to 2 are the first syllable, byte 3 is the blank and byte 4 starts the second
    // syllable. Entries stand in ascending text order, as the conversion works through them with a
    // single next index.
    const uint8_t* src[2] = {u(text) + 3, u(text) + 4};  // the blank, the second syllable
    uint8_t* outPos[2] = {nullptr, nullptr};
    HvkPosMaps maps{};
    maps.map[0] = {2, src, outPos, 0};
    HvkCpDesc d = desc(34);
    uint8_t out[32];
    // On entry len is the room in bytes, on return the bytes written; it has to be set again
    // before every call.
    int32_t len = sizeof out;
    uint8_t st = 0;
    ASSERT_EQ(hvk_CpToCells(&d, u(text), u(text) + text.size(), nullptr, 0, out, &len, &maps, nullptr, &st),
              0);
    ASSERT_EQ(len, 6);
    // next counts the entries already served, so 2 means that both have their output position,
    // even the one whose character left no cell.
    EXPECT_EQ(maps.map[0].next, 2);
    EXPECT_EQ(outPos[0], out + 3);  // the dropped blank's entry moved to the join point
    EXPECT_EQ(outPos[1], out + 3);
}

TEST(Utf8Cells, VoicedMarkFromTheContinuation) {
    // The kana ends the piece and its voiced mark opens the continuation. The "x" behind the mark
    // is no hex digit, so it ends the escape and stands as a character of its own.
    std::string piece = "\xEF\xBD\xB6", rest = "\xEF\xBE\x9Ex";
    HvkCont cont{u(rest), u(rest) + rest.size()};
    HvkCpDesc d = desc(34);
    uint8_t out[16];
    int32_t len = sizeof out;
    uint8_t st = 0;
    ASSERT_EQ(hvk_CpToCells(&d, u(piece), u(piece) + 3, &cont, 0, out, &len, nullptr, nullptr, &st), 0);
    EXPECT_EQ(hex(Bytes(out, out + len)), "E3 82 AC");
    // The mark has been used up, so pos moves past its three bytes and stands on "x". A caller
    // that went on from the old start would convert the mark a second time.
    EXPECT_EQ(cont.pos, u(rest) + 3);
}

TEST(Utf8Cells, OutputFullWritesWholeCellsOnly) {
    HvkCpDesc d = desc(34);
    // Room for one cell and two bytes more: "a" takes three bytes, "b" no longer fits, and len
    // must say 3 and not 5.
    uint8_t out[5];
    int32_t len = 5;
    uint8_t st = 0;
    EXPECT_EQ(hvk_CpToCells(&d, u("ab"), u("ab") + 2, nullptr, 0, out, &len, nullptr, nullptr, &st),
              HVK_CONV_FULL);
    EXPECT_EQ(len, 3);
}

TEST(Utf8Cells, AsciiRunsStopAtMapEntriesAndAtTheOutputEnd) {
    // Runs of ASCII go by table: map entries inside a run still point at
    // their cells, and a buffer of whole cells is filled to its end.
    std::string text = "ab cd\tef";
    // Two entries on the same byte are allowed and both must be served. Bytes 1 and 6 start the
    // second and the seventh cell, so they map to offsets 3 and 18.
    const uint8_t* src[3] = {u(text) + 1, u(text) + 1, u(text) + 6};
    uint8_t* outPos[3] = {nullptr, nullptr, nullptr};
    HvkPosMaps maps{};
    maps.map[0] = {3, src, outPos, 0};
    HvkCpDesc d = desc(34);
    uint8_t out[27];
    int32_t len = sizeof out;
    uint8_t st = 0;
    ASSERT_EQ(hvk_CpToCells(&d, u(text), u(text) + text.size(), nullptr, 1, out, &len, &maps, nullptr, &st),
              HVK_CONV_OK);
    EXPECT_EQ(hex(Bytes(out, out + len)),
              "21 41 02 21 42 02 20 20 05 21 43 02 21 44 02 20 20 05 21 45 02 21 46 02");
    EXPECT_EQ(maps.map[0].next, 3);
    EXPECT_EQ(outPos[0], out + 3);
    EXPECT_EQ(outPos[1], out + 3);
    EXPECT_EQ(outPos[2], out + 18);
    // Six bytes hold "ab" exactly. A buffer that is just filled is no shortage: HVK_CONV_FULL is
    // for text that is left over.
    uint8_t exact[6];
    len = sizeof exact;
    EXPECT_EQ(hvk_CpToCells(&d, u("ab"), u("ab") + 2, nullptr, 0, exact, &len, nullptr, nullptr, &st),
              HVK_CONV_OK);
    EXPECT_EQ(hex(Bytes(exact, exact + len)), "21 41 02 21 42 02");
}

TEST(Utf8Cells, AsciiRunsOfEveryLengthAsCharacterByCharacter) {
    // ASCII goes eight bytes at a time where it can: a text converts as
    // its characters one by one, whatever the offset of the first byte
    // above 0x7F, of the control bytes and of a map entry, and at every
    // output size.
    const std::string_view breaks[] = {"\xC3\xA9", "\xE6\x97\xA5", "\x80", "\x01", "\x7F"};
    // The base has 45 characters, enough to leave several runs of eight behind the last insertion
    // point.
    std::string base = "The quick-brown fox; JUMPS over 42 lazy dogs?";
    HvkCpDesc d = desc(34);
    for (std::string_view b : breaks)
        for (size_t at = 0; at <= 20; ++at)
            for (int ctl = 0; ctl < 2; ++ctl) {
                // The break is put in at offsets 0 to 20, so it meets every place within a run of
                // eight, in the first run and in later ones.
                std::string text = base.substr(0, at) + std::string(b) + base.substr(at);
                Bytes want;
                // Indexed by byte offset in text, so that the map entry's expected cell can be
                // looked up directly.
                std::vector<size_t> cellOf;  // the cell of each byte that starts a character
                for (size_t i = 0; i < text.size();) {
                    // The inserted break goes through as one character of all its bytes; converted
                    // byte by byte, a two-byte letter would give stray cells.
                    size_t n = i == at ? b.size() : 1;
                    cellOf.push_back(want.size() / 3);
                    Bytes one = toCells(34, std::string_view(text).substr(i, n), ctl);
                    want.insert(want.end(), one.begin(), one.end());
                    // The remaining bytes of a longer character repeat its cell number, which
                    // keeps the index equal to the byte offset.
                    cellOf.resize(cellOf.size() + n - 1, cellOf.back());
                    i += n;
                }
                // A map entry at a byte of the second run of eight.
                size_t m = at + b.size() + 9;
                // At most m is 20 + 3 + 9 = 32, well inside the text. With e acute at offset 0, m
                // is 11, that byte belongs to cell 10, and the entry must point at out + 30.
                const uint8_t* src[1] = {u(text) + m};
                uint8_t* outPos[1] = {nullptr};
                HvkPosMaps maps{};
                maps.map[0] = {1, src, outPos, 0};
                // Sized to the expected result, so the conversion has to succeed without a spare
                // byte.
                Bytes out(want.size());
                int32_t len = static_cast<int32_t>(out.size());
                uint8_t st = 0;
                ASSERT_EQ(hvk_CpToCells(&d, u(text), u(text) + text.size(), nullptr, ctl, out.data(), &len,
                                        &maps, nullptr, &st),
                          HVK_CONV_OK);
                out.resize(static_cast<size_t>(len));
                EXPECT_EQ(hex(out), hex(want)) << hex(text) << " ctl " << ctl;
                EXPECT_EQ(outPos[0], out.data() + 3 * cellOf[m]) << hex(text);
            }
    // Short of room: whole cells up to the end of the output, never past it.
    const Bytes all = toCells(34, base);
    // Every size below the full one must report HVK_CONV_FULL, zero included. The expected length
    // is rounded down to whole cells: room 5 gives 3 bytes and room 134 gives 132.
    for (size_t room = 0; room < all.size(); ++room) {
        Bytes out(room);
        int32_t len = static_cast<int32_t>(room);
        uint8_t st = 0;
        EXPECT_EQ(hvk_CpToCells(&d, u(base), u(base) + base.size(), nullptr, 0, out.data(), &len, nullptr,
                                nullptr, &st),
                  HVK_CONV_FULL);
        out.resize(static_cast<size_t>(len));
        EXPECT_EQ(hex(out), hex(Bytes(all.begin(), all.begin() + static_cast<long>(room / 3 * 3)))) << room;
    }
}

TEST(Utf8Cells, TurkishFoldOfCodePage37) {
    EXPECT_EQ(hex(toCells(37, "I")), "C4 B1 01");
    EXPECT_EQ(hex(toCells(37, "i")), "C4 B0 02");
    EXPECT_EQ(hex(toCells(37, "i", 0, nullptr, false)), "C4 B0 02");
    EXPECT_EQ(hex(toCells(34, "I")), "21 49 01");
    EXPECT_EQ(hex(toCells(34, "i")), "21 49 02");
    // I and dotless i are one letter, i and capital I with dot another.
    EXPECT_EQ(toCells(37, "I")[1], toCells(37, "\xC4\xB1")[1]);
    // Only the second byte is compared, because the class in the third may differ between a
    // capital and its small letter.
    EXPECT_EQ(toCells(37, "i")[1], toCells(37, "\xC4\xB0")[1]);
}

TEST(Utf8Text, RoundTrips) {
    // Text comes back folded, so back holds capitals, and what the cells merged stays merged: a
    // danda returns as a full stop. Literals are split where a hex digit follows an escape, since
    // "\x80b" would be read as one escape.
    struct Case {
        std::string_view text, back;
        bool raw;
    } cases[] = {
        {"Hello w\xC3\xB6rld", "HELLO W\xC3\x96RLD", false},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", false},
        {"\xE0\xA4\x95\xE0\xA4\xBE", "\xE0\xA4\x95\xE0\xA4\xBE", false},
        {"\xE0\xBD\x80", "\xE0\xBD\x80", false},  // Tibetan
        {"\xE1\xA0\xA0", "\xE1\xA0\xA0", false},  // Mongolian
        {"\xEF\xAC\x80", "\xEF\xAC\x80", false},  // ligature ff
        {"\xE0\xA5\xA4", ".", false},             // danda
        {"a\xE3\x80\x80"
         "b",
         "A B", false},  // ideographic space
        {"\xEA\xB0\x80 \xEB\x82\x98", "\xEA\xB0\x80\xEB\x82\x98", false},
        {"\xEA\xB0\x80 \xEB\x82\x98", "\xEA\xB0\x80", true},  // raw drops joined cells
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(toText(34, toCells(34, c.text), c.raw)), hex(c.back)) << hex(c.text);
}

TEST(Utf8Text, OutputFull) {
    HvkCpDesc d = desc(34);
    Bytes cells = toCells(34, "\xC3\xA9\xC3\xA9");
    // Each letter needs two bytes of text, so three bytes take the first and leave one unused.
    // Here the room is an argument of its own and len only brings back the length.
    uint8_t out[3];
    int32_t len = 0;
    uint8_t st = 0;
    EXPECT_EQ(hvk_CpCellsToText(&d, cells.data(), cells.data() + cells.size(), 0, out, 3, &len, &st),
              HVK_CONV_FULL);
    EXPECT_EQ(len, 2);
}

TEST(Utf8Class, Letters) {
    HvkSpecialAlpha sa = special("-");
    // letter is 'A' for letters, 'N' for digits, 'B' for blanks and 'O' for everything else; len
    // is the number of bytes the character takes. A cut or broken sequence counts only the bytes
    // that belong to it: E6 before "AB" is 1, F0 A0 before 41 is 2.
    struct Case {
        std::string_view text;
        int ctl;
        const HvkSpecialAlpha* sa;
        int letter;
        long len;
    } cases[] = {
        {"\xC3\xA9", 0, nullptr, 'A', 2},
        {"\xC2\xB5", 0, nullptr, 'O', 2},
        {"\xE3\x80\x80", 0, nullptr, 'B', 3},
        {"\xE6\x97\xA5", 0, nullptr, 'O', 3},
        {"\xE6", 0, nullptr, 'O', 1},
        {"\xE6\x97", 0, nullptr, 'O', 2},
        {"\xE6"
         "AB",
         0, nullptr, 'O', 1},
        {"\xEF\xBC\xA1", 0, nullptr, 'A', 3},
        {"\xEF\xBC\x90", 0, nullptr, 'N', 3},
        {"\xEF\xBC\x8D", 0, &sa, 'A', 3},
        {"\xEF\xBC\x8D", 0, nullptr, 'O', 3},
        {"5", 0, &sa, 'N', 1},
        {"-", 0, &sa, 'A', 1},
        {"-", 0, nullptr, 'O', 1},
        {"\x01", 0, nullptr, 'O', 1},
        {"\x01", 1, nullptr, 'B', 1},
        {"\xEA\xB0\x80  \xEB\x82\x98", 0, nullptr, 'O', 5},  // blanks go with the first syllable
        {"\xEA\xB0\x80 a", 0, nullptr, 'O', 3},
        {"\xEF\xBD\xB6\xEF\xBE\x9E", 0, nullptr, 'O', 6},
        {"\xF0\xA0\x80\x80", 0, nullptr, 'O', 4},
        {"\xF0\xA0\x80", 0, nullptr, 'O', 3},
        {"\xF0\xA0\x41\x41", 0, nullptr, 'O', 2},
        {"\xF0\x9F\x98\x80", 0, nullptr, 'O',
         2},  // as the conversion: a cell of two bytes, then one per byte
    };
    for (const auto& c : cases) {
        // Both code pages must give the same answers for these texts.
        for (int cp : {34, 37}) {
            Cls r = classify(cp, c.text, c.ctl, c.sa);
            EXPECT_EQ(r.letter, c.letter) << hex(c.text) << " cp " << cp;
            EXPECT_EQ(r.len, c.len) << hex(c.text) << " cp " << cp;
        }
    }
}

TEST(Utf8Marks, MarkWordCharsFoldsCaseOfEveryLetter) {
    Bytes cells = toCells(34, "Istanbul");
    EXPECT_EQ(hvk_MarkWordChars(cells.data(), static_cast<int32_t>(cells.size()), 3), 0);
    // The mark replaces the class, so small and capital letters end up with the same third byte
    // and cells can be compared without regard to case.
    for (size_t i = 0; i < cells.size(); i += 3) EXPECT_EQ(cells[i + 2], 3);
    EXPECT_EQ(cells[1], 'I');

    // I and i beside a letter of the Latin Extended-A block fold as they do
    // anywhere in code page 34; in 37 the conversion gave them their Turkish
    // cells, which fold to Turkish pairs.
    cells = toCells(34,
                    "I\xC5\x9F"
                    "i");
    EXPECT_EQ(hvk_MarkWordChars(cells.data(), static_cast<int32_t>(cells.size()), 3), 0);
    EXPECT_EQ(hex(cells), "21 49 03 C5 9E 03 21 49 03");
    cells = toCells(37, "Ii\xC4\xB1\xC4\xB0");
    EXPECT_EQ(hvk_MarkWordChars(cells.data(), static_cast<int32_t>(cells.size()), 3), 0);
    EXPECT_EQ(hex(cells), "C4 B1 03 C4 B0 03 C4 B1 03 C4 B0 03");

    cells = toCells(34, "12 ,");
    // Digits, blank and comma hold no letter to mark, which gives 4. That is a return code and not
    // the number of cells: the eight letters above returned 0.
    EXPECT_EQ(hvk_MarkWordChars(cells.data(), static_cast<int32_t>(cells.size()), 3), 4);
}

TEST(Utf8Marks, MarkMultiByteCells) {
    Bytes cells = toCells(34,
                          "\xE6\x97\xA5"
                          "a");
    EXPECT_EQ(hvk_MarkMultiByteCells(cells.data(), static_cast<int32_t>(cells.size()), 3), 0);
    // An ideograph has no class byte to overwrite, so its mark goes into its own last byte: A5
    // becomes E5, 0x40 higher. The ASCII cell stays as it was.
    EXPECT_EQ(hex(cells), "E6 97 E5 21 41 02");
    cells = toCells(34, "abc");
    // Three cells and again 4: without a multi-byte character there is nothing to mark.
    EXPECT_EQ(hvk_MarkMultiByteCells(cells.data(), static_cast<int32_t>(cells.size()), 3), 4);
    EXPECT_EQ(hvk_MarkRoutineFor(37), &hvk_MarkMultiByteCells);
    EXPECT_EQ(hvk_MarkRoutineFor(1), &hvk_MarkWordChars);
}

TEST(Utf8Misc, FullStopCellToByteAndCellSize) {
    HvkCpDesc d = desc(34);
    Bytes stop = toCells(34, "\xE3\x80\x82");
    EXPECT_TRUE(hvk_CpIsFullStop(&d, stop.data()));
    // Only the ideographic full stop is expected to count here; the ASCII one has a different
    // cell, 21 2E 04.
    EXPECT_FALSE(hvk_CpIsFullStop(&d, toCells(34, ".").data()));
    Bytes fw = toCells(34, "\xEF\xBC\x88");  // full-width parenthesis counts as '('
    EXPECT_EQ(hvk_CpCellToByte(&d, fw.data()), '(');
    EXPECT_EQ(hvk_CharCellSize(&d), 3);
    HvkCpDesc d37 = desc(37);
    EXPECT_EQ(hvk_CharCellSize(&d37), 3);
}

}  // namespace
