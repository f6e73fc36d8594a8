/*
 * Feeds short texts and item lists through the intake and compares what comes out, posting by
 * posting, with keys and positions worked out by hand. Intake sets up a work area, hands documents
 * to hvk_TextDocAdd, and its flush() closes the open document and sends the waiting patterns to a
 * Recorder, where the tests look them up. The expected keys are built as cells of a character byte
 * and a class byte, and positions count from 1, with blanks between words taking none. The
 * line-joining test works one step earlier, on the cells from hvk_DocToCells, without a work area.
 * Refusals are read from the status right after the call, with no flush.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build/hvkdocin.h"
#include "engine/build/hvkstop.h"
#include "tests/engine/hvktext.h"
#include "tests/engine/section_recorder.h"

namespace {

// A full-text (purpose 1) or item (2) run collecting into a recorder.
struct Intake {
    // Owned here and freed by the destructor. The sink set below points into this same object, so
    // an Intake has to stay where it was built: a copy would free the work area twice.
    HvkWorkArea* wa = hvk_WorkAreaNew(HVK_CREATE_TAG);
    Recorder rec;
    HvkStatus st = {};
    HvkDocInfo info = {};
    Intake(uint8_t cp, uint8_t purpose = 1, int16_t n = 2, uint8_t disable = 0) {
        // Code pages 34 and 37 use three-byte cells, the others here two. With n = 2 that makes
        // fixed_len 6 or 4 bytes.
        int16_t cs = cp == 34 || cp == 37 ? 3 : 2;
        wa->cparm.ngram_len = n;
        wa->cparm.cell_size = cs;
        wa->cparm.unit_size = 2;
        wa->cparm.codepage = cp;
        wa->cparm.purpose = purpose;
        wa->cparm.disable = disable;
        // The sizes are held both in cparm and in the work area's own fields, so a change to one
        // set has to be made in the other too.
        wa->key_chars = n;
        wa->cell_size = cs;
        wa->unit_size = 2;
        wa->fixed_len = static_cast<int16_t>(n * cs);
        hvk_CreateBuffersAlloc(wa, 24 * 4000, 0, &st);
        wa->sink = &rec;
        info.usDocType = 1;
    }
    ~Intake() { hvk_WorkAreaFree(wa); }
    // Adds one piece of a document. start goes in as the last position already used and comes back
    // moved past the piece: "alpha beta" from 0 returns 9, as the blank takes no position.
    int32_t text(const std::string& t, int32_t doc, int32_t start = 0, const HvkBoundaryInfo* b = nullptr) {
        hvk_TextDocAdd(wa, reinterpret_cast<const uint8_t*>(t.data()), static_cast<int32_t>(t.size()), doc,
                       &start, b, &info, &st);
        return start;
    }
    std::vector<Posting> flush() {
        int32_t open, last, count;
        hvk_DocStateGet(wa, &open, &last, &count);
        // The end mark '&' of the last document has to be added by hand, at the last position
        // reached, because no further document comes to close it. A negative open means that there
        // is none.
        if (open >= 0) hvk_PattAdd(wa, '&', nullptr, open, count, 0, &st);
        hvk_PattFlush(wa, &st);
        return postings(rec);
    }
};

// Braces, not a C string: the class byte may have any value, and the result is two bytes long
// whatever it is.
std::string cell(char c, uint8_t cls) { return std::string{c, static_cast<char>(cls)}; }
// Letters of code page 5 as cells: upper case, class 1 or 2 by the source.
std::string word(const std::string& w) {
    std::string s;
    // Subtracting 32 turns an ASCII lower-case letter into its upper-case form, so case survives
    // only in the class: "The" gives T with class 1, then H and E with class 2.
    for (char c : w) s += c >= 'a' && c <= 'z' ? cell(static_cast<char>(c - 32), 2) : cell(c, 1);
    return s;
}
// Fills a key with zero bytes up to n, the width at which the recorder shows short keys: one
// two-byte cell gains four zeros. A longer key would be cut, so longer words pass their own
// length.
std::string pad(std::string s, size_t n = 6) {
    s.resize(n, '\0');
    return s;
}
bool has(const std::vector<Posting>& ps, const Posting& p) {
    for (const auto& q : ps)
        if (q == p) return true;
    return false;
}

}  // namespace

TEST(DocumentCells, LinesTrimmedAndJoined) {
    // Each line loses its blanks (ideographic ones too) at both ends, and
    // takes a blank before it where a word would run on; a line-ending
    // full stop that meets no blank takes class 9. joined: the cells the
    // document must give, as text; stop: the cell of class 9, or -1.
    struct Case {
        const char* name;
        std::string text;
        const char* joined;
        int stop;
        // Whether digits count as word characters: "(\n1)" joins to "( 1)" if they do and to "(1)"
        // if not.
        bool digits;
    };
    const std::string ideo = "\xE3\x80\x80";
    const Case cases[] = {
        {"blanks, tabs and returns at line ends", "  ab \t\r\n\n  cd\t", "ab cd", -1, false},
        {"no word at either side", "x(\n)y", "x()y", -1, false},
        {"control bytes before a line", "ab\n\x01\x02\x63\x64\n\x01\n", "ab cd", -1, false},
        {"blank lines before and after", "\n\n  ab\n \n", "ab", -1, false},
        {"ideographic blanks at the ends", ideo + "ab" + ideo + " \t\n " + ideo + "cd" + ideo, "ab cd", -1,
         false},
        {"ideographic blank inside a line", "ab " + ideo + "x", "ab \xE3\x80\x80x", -1, false},
        {"a line of blanks alone", "ab\n " + ideo + " \n(", "ab (", -1, false},
        {"a line ending in a letter above ASCII", "\xC3\xA9\n(", "\xC3\xA9 (", -1, false},
        {"a line starting with a letter above ASCII", "(\n\xC3\xA9t", "( \xC3\xA9t", -1, false},
        {"digits start no word", "(\n1)\n(\n1)", "(1)(1)", -1, false},
        {"digits start words", "(\n1)\n(\n1)", "( 1)( 1)", -1, true},
        {"a full stop at a line end", "a.\n(b", "a.(b", 1, false},
        {"a full stop before a joined line", "a.\nb", "a. b", -1, false},
        {"ASCII lines of eight and more", "abcdefgh.\n\t(abcdefghijklmnop)" + ideo + "\n;",
         "abcdefgh.(abcdefghijklmnop);", 8, false},
    };
    // Both pages have three-byte cells, which the index arithmetic on the stop cell below relies
    // on.
    for (int cp : {34, 37})
        for (const auto& c : cases) {
            HvkCpDesc d = hvktest::desc(cp);
            HvkSpecialAlpha sa = hvktest::special("", c.digits);
            HvkCellBuf buf = {};
            HvkStatus st = {};
            hvk_DocToCells(&d, hvktest::u(c.text), static_cast<int32_t>(c.text.size()), &sa, 0, nullptr, &buf,
                           &st);
            ASSERT_EQ(st.retcode, 0) << c.name;
            hvktest::Bytes want = hvktest::toCells(cp, c.joined, 1, &sa);
            // The class is the third byte of a cell, so stop = 8 changes byte 26. The index counts
            // characters of joined as cells, which holds since the cases with a stop are plain
            // ASCII.
            if (c.stop >= 0) want[static_cast<size_t>(c.stop) * 3 + 2] = HVK_CLS_STOP;
            EXPECT_EQ(hvktest::hex(hvktest::Bytes(buf.cells, buf.cells + buf.len)), hvktest::hex(want))
                << c.name << " (code page " << cp << ")";
            hvk_CellBufFree(&buf);
        }
}

TEST(TextIntake, IdeographsGiveNgramsAndPrefixes) {
    Intake in(1);
    // "abcd" then three Shift-JIS ideographs.
    std::string t = "abcd\x93\xfa\x96\x7b\x8c\xea";
    // Four letters and three ideographs take one position each.
    EXPECT_EQ(7, in.text(t, 1));
    auto ps = in.flush();
    ASSERT_EQ(0, in.st.retcode);
    std::string X = "\x93\xfa", Y = "\x96\x7b", Z = "\x8c\xea";
    EXPECT_TRUE(has(ps, {'V', ')', pad(word("abcd"), 8), 1, 1}));
    // The run of ideographs opens with its first cell alone, at the same position as the first
    // pair; without it a search for one ideograph could not use a key of its own there.
    EXPECT_TRUE(has(ps, {'F', ')', pad(X), 1, 5}));
    EXPECT_TRUE(has(ps, {'F', ')', pad(X + Y), 1, 5}));
    EXPECT_TRUE(has(ps, {'F', ')', pad(Y + Z), 1, 6}));
    EXPECT_TRUE(has(ps, {'F', ')', pad(Z), 1, 7}));
    EXPECT_TRUE(has(ps, {'D', '&', "", 1, 7}));
    int fixed = 0;
    for (const auto& p : ps) fixed += p.kind == 'F';
    // X, XY, YZ and Z: the count shows that no other fixed key was made, which the lookups above
    // cannot.
    EXPECT_EQ(4, fixed);
}

TEST(TextIntake, NgramsOfLongSymbolRuns) {
    // A run of symbols after r words: a prefix, then one key of two cells
    // per cell and one of the last cell alone, whether the run's keys fit
    // the occurrences waiting to be filed or not.
    const std::string symbols = "#$%&*-@_";
    for (int32_t r : {1, 2, 5})
        for (int32_t k : {1, 2, 125, 126, 127, 128, 129, 300}) {
            Intake in(5);
            std::string t;
            // Each "w " takes one position, so the run of symbols starts at r + 1.
            for (int32_t i = 0; i < r; ++i) t += "w ";
            std::string run;
            for (int32_t j = 0; j < k; ++j) run += symbols[static_cast<size_t>(j) % symbols.size()];
            in.text(t + run, 1);
            auto ps = in.flush();
            ASSERT_EQ(0, in.st.retcode);
            auto c = [&](int32_t j) { return cell(run[static_cast<size_t>(j)], HVK_CLS_SYMBOL); };
            std::vector<std::pair<int32_t, std::string>> want, got;
            // With a single symbol the prefix and the key of the last cell would be the same, and
            // it is expected once. For r = 2 and the run "#$%" the list is # and #$ at 3, $% at 4
            // and % at 5.
            if (k > 1) want.push_back({r + 1, pad(c(0))});
            for (int32_t j = 0; j < k; ++j)
                want.push_back({r + 1 + j, pad(j + 1 < k ? c(j) + c(j + 1) : c(j))});
            for (const auto& q : ps)
                if (q.kind == 'F') got.push_back({q.pos, q.key});
            // Sorting takes the filing order out of the comparison but keeps duplicates, so a key
            // filed twice still fails.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << r << " words, " << k << " symbols";
        }
}

TEST(TextIntake, SentenceEnds) {
    struct Case {
        std::string text;
        // Positions of the marks, each one past the character that ends the sentence: in "Why?
        // Yes." the letters take 1 to 3 and the question mark 4, so the mark is at 5.
        std::vector<int32_t> ends;
        uint8_t cp = 5;
    } cases[] = {
        {"Why? Yes.", {5}},   // the final full stop makes none
        {"One. Two", {5}},    // a full stop before a blank
        {"End.\nNext", {5}},  // a full stop that ends a line
        {"Wow! Ok", {5}},
        {"a.b", {}},
        // Three-byte cells, and the code pages' own full stops among other
        // symbols of a piece.
        {"Why? Yes. No!", {5, 9, 12}, 34},
        {"a.b (c).", {}, 34},
        {"\xe4\xb8\x80(\xe3\x80\x82)\xe4\xba\x8c", {4}, 34},
        {"\x93\xfa(\x81\x42)\x96\x7b", {4}, 1},
    };
    for (const auto& c : cases) {
        Intake in(c.cp);
        in.text(c.text, 3);
        auto ps = in.flush();
        ASSERT_EQ(0, in.st.retcode) << c.text;
        std::vector<int32_t> got;
        // Type 0 tells sentence ends from the document's end mark, which is also of kind 'D' but
        // has type '&'.
        for (const auto& p : ps)
            if (p.kind == 'D' && p.type == 0) got.push_back(p.pos);
        EXPECT_EQ(c.ends, got) << c.text;
    }
    Intake off(5, 1, 2, 2);  // sentence ends disabled
    // Holds a full stop before a blank, a question mark and a full stop at a line end, each of
    // which gives a mark in the cases above.
    off.text("One. Two? End.\nX", 3);
    for (const auto& p : off.flush()) EXPECT_FALSE(p.kind == 'D' && p.type == 0);
}

TEST(TextIntake, PiecesContinueADocumentAndNumbersAreChecked) {
    Intake in(5);
    int32_t last = in.text("alpha beta", 4);
    EXPECT_EQ(9, last);
    // The same number with the returned position continues the document: 9 + 5 letters = 14.
    EXPECT_EQ(14, in.text("gamma", 4, last));
    ASSERT_EQ(0, in.st.retcode);
    // Document 4 already stands at 14, so a piece claiming to start after 3 does not fit.
    in.text("x", 4, 3);
    EXPECT_EQ(HVK_RC_START_POS, in.st.retcode);
    EXPECT_EQ(2522, in.st.errcode);

    Intake dup(5);
    dup.text("one", 7);
    dup.text("two", 8);
    // Document 8 came in between, so 7 is no longer open and this counts as a second use of the
    // number, not as a further piece.
    dup.text("three", 7);
    EXPECT_EQ(HVK_RC_DOCNO_USED, dup.st.retcode);
    EXPECT_EQ(1823, dup.st.errcode);
    EXPECT_EQ(7, dup.st.errvalue);

    Intake range(5);
    range.text("x", -1);
    EXPECT_EQ(HVK_RC_DOCNO_RANGE, range.st.retcode);
    // Here the document number is reported in errcode, while the reused number above is in
    // errvalue.
    EXPECT_EQ(-1, range.st.errcode);

    Intake noinfo(5);
    int32_t sp = 0;
    // Called directly because text() always passes the document information that this case leaves
    // out.
    hvk_TextDocAdd(noinfo.wa, reinterpret_cast<const uint8_t*>("x"), 1, 1, &sp, nullptr, nullptr, &noinfo.st);
    EXPECT_EQ(HVK_RC_PARAM, noinfo.st.retcode);
    EXPECT_EQ(2520, noinfo.st.errcode);
}

TEST(TextIntake, PositionsOfAWholeDocument) {
    Intake in(5);
    in.text("hello, world", 2);
    auto ps = in.flush();
    ASSERT_EQ(0, in.st.retcode);
    EXPECT_TRUE(has(ps, {'V', ')', pad(word("hello"), 10), 2, 1}));
    // The comma takes position 6 and the blank after it none, so "world" starts at 7.
    EXPECT_TRUE(has(ps, {'F', ')', pad(cell(',', HVK_CLS_BLANK)), 2, 6}));
    EXPECT_TRUE(has(ps, {'V', ')', pad(word("world"), 10), 2, 7}));
    EXPECT_TRUE(has(ps, {'D', '&', "", 2, 11}));
}

TEST(TextIntake, DelimitersAndFields) {
    Intake in(5);
    std::string t = "first part second";
    const char* tp = t.data();
    // Byte offsets, blanks included: 6 is the p of "part" and 11 the s of "second". As positions
    // these become 6 and 10.
    const char* ptrs[] = {tp + 6, tp + 11};
    int16_t nos[] = {1, 2};
    HvkFieldBoundary fld[2] = {};
    fld[0].fld_number = 5;
    fld[0].fld_start_ptr = tp;
    fld[0].fld_end_ptr = tp + 5;
    fld[1].fld_number = 5;
    fld[1].fld_start_ptr = tp + 5;  // adjacent, same number: accepted
    fld[1].fld_end_ptr = tp + 17;
    HvkBoundaryInfo b = {};
    b.delimiter_num = 2;
    b.delimiter_NO = nos;
    b.boundary_ptr = ptrs;
    b.fld_boundary_num = 2;
    b.fld_boundary = fld;
    in.text(t, 1, 0, &b);
    auto ps = in.flush();
    ASSERT_EQ(0, in.st.retcode);
    EXPECT_TRUE(has(ps, {'D', 1, "", 1, 6}));
    EXPECT_TRUE(has(ps, {'D', 2, "", 1, 10}));
    // The length is given because the key starts with a zero byte, at which a plain literal would
    // end.
    std::string fkey = pad(std::string("\x00\x0e\x05\x0e", 4));
    std::vector<int32_t> marks;
    for (const auto& p : ps)
        if (p.kind == 'D' && p.type == ')' && p.key == fkey) marks.push_back(p.pos);
    // Start and end of each field, the end being one past its last character. The first covers
    // "first", 1 to 6; the second starts on the blank, which has no position, so it begins at 6
    // too, and ends after position 15.
    EXPECT_EQ((std::vector<int32_t>{1, 6, 6, 16}), marks);

    struct Bad {
        std::vector<const char*> p;
        std::vector<int16_t> no;
        uint8_t umg;
        int32_t rc, ec;
    } bad[] = {
        {{tp + 4, tp + 2}, {1, 1}, 0, HVK_RC_BOUNDARY, 2526},
        {{tp + 2}, {33}, 0, HVK_RC_DLMNO, 2527},
        {{tp + 2}, {39}, 0, HVK_RC_DLMNO, 2527},
        {{tp + 2}, {1}, 1, HVK_RC_PARAM, 2524},  // unit marks in a code page without Korean
        {{tp + 18}, {1}, 0, HVK_RC_PARAM, 2525},
    };
    for (auto& c : bad) {
        // A new work area for each case, so that no refusal carries over into the next.
        Intake x(5);
        HvkBoundaryInfo bb = {};
        bb.delimiter_num = static_cast<int32_t>(c.p.size());
        bb.boundary_ptr = c.p.data();
        bb.delimiter_NO = c.no.data();
        bb.unit_marks_given = c.umg;
        x.text(t, 1, 0, &bb);
        EXPECT_EQ(c.rc, x.st.retcode);
        EXPECT_EQ(c.ec, x.st.errcode);
    }
    // Fields of the same number that overlap, bytes 0 to 10 and 4 to 12, are refused, though
    // adjoining ones were accepted above. errcode holds the document number.
    Intake ov(5);
    HvkFieldBoundary o[2] = {};
    o[0].fld_number = 3;
    o[0].fld_start_ptr = tp;
    o[0].fld_end_ptr = tp + 10;
    o[1].fld_number = 3;
    o[1].fld_start_ptr = tp + 4;
    o[1].fld_end_ptr = tp + 12;
    HvkBoundaryInfo bo = {};
    bo.fld_boundary_num = 2;
    bo.fld_boundary = o;
    ov.text(t, 9, 0, &bo);
    EXPECT_EQ(HVK_RC_FIELD, ov.st.retcode);
    EXPECT_EQ(9, ov.st.errcode);
}

TEST(TextIntake, StopWordsFirstMetOnce) {
    Intake in(5);
    HvkStatus st = {};
    hvk_StopListsAlloc(in.wa, 1, &st);
    std::string the = word("THE");
    // The list entry is folded before it is added, so that both "The" and "the" in the text match
    // it.
    hvk_FoldCells(in.wa, reinterpret_cast<uint8_t*>(the.data()), 6);
    hvk_StopWordAdd(in.wa, 0, reinterpret_cast<const uint8_t*>(the.data()), 6, &st);
    hvk_StopListsSort(in.wa, 2, &st);
    in.text("The cat the end", 1);
    in.text("the", 2);
    auto ps = in.flush();
    ASSERT_EQ(0, in.st.retcode);
    int stops = 0, thes = 0;
    for (const auto& p : ps) {
        // A posting with document -1 records a form of a stop word when it is first met, not a
        // place in a document.
        if (p.doc == -1) ++stops;
        if (p.kind == 'V' && p.doc >= 0 && p.key.compare(0, 4, word("th")) == 0) ++thes;
    }
    EXPECT_EQ(2, stops);  // "The" and "the": the table of met words is kept by bytes
    EXPECT_EQ(0, thes);   // the stop word has no postings
    // Stop words still take their positions: "The", "cat" and "the" use up 1 to 9.
    EXPECT_TRUE(has(ps, {'V', ')', pad(word("end"), 6), 1, 10}));
}

TEST(ItemIntake, KeysPositionsAndChecks) {
    Intake in(5, 2);
    HvkItemValue it[5] = {};
    it[0].item_number = 3;
    it[0].item_type = 'C';
    it[0].char_ptr = "ab";
    it[0].char_len = 2;
    it[1].item_number = 200;
    it[1].item_type = 'N';
    // Negative zero has to give the same key as zero, checked below.
    it[1].num_value = -0.0;
    it[2].item_number = 3;
    it[2].item_type = 'C';
    it[2].char_ptr = "cd";
    it[2].char_len = 2;
    it[3].item_number = 4;
    it[3].item_type = 'C';  // no text: accepted, no pattern
    it[4].item_number = 255;
    it[4].item_type = 'N';
    it[4].num_value = 1.0;
    hvk_ItemDocAdd(in.wa, 6, 5, it, &in.info, &in.st);
    ASSERT_EQ(0, in.st.retcode);
    // A plain flush is enough: the end mark expected below is already there after hvk_ItemDocAdd,
    // unlike with text.
    hvk_PattFlush(in.wa, &in.st);
    auto ps = postings(in.rec);
    // Numeric item 200: three-byte number cell, then the zero value.
    EXPECT_TRUE(has(ps, {'V', ')', std::string("\x80\x1f\xc8\x80\x00\x00", 6), 6, 1}));
    EXPECT_TRUE(has(ps, {'V', ')', std::string("\x80\x1f\xff\xbf\xf0\x00", 6), 6, 2}));
    // Item 3: first value at 261, the second at 33020 + 390 - 129.
    std::string lo3 = cell(3, HVK_CLS_ITEM_LOW);
    std::string hi3 = cell(3, HVK_CLS_ITEM_HIGH);
    EXPECT_TRUE(has(ps, {'F', ')', pad(lo3), 6, 261}));
    EXPECT_TRUE(has(ps, {'V', ')', pad(word("ab")), 6, 262}));
    // A text value stands between a low and a high cell of its item number: 261, the letters at
    // 262 and 263, then 264.
    EXPECT_TRUE(has(ps, {'F', ')', pad(hi3), 6, 264}));
    // The second value of the same item lies 33020 positions after the first, 261 + 33020 = 33281,
    // so the two cannot run into each other.
    EXPECT_TRUE(has(ps, {'F', ')', pad(lo3), 6, 33281}));
    EXPECT_TRUE(has(ps, {'V', ')', pad(word("cd")), 6, 33282}));
    EXPECT_TRUE(has(ps, {'D', '&', "", 6, 33284}));

    // The limits from both sides: 255 is refused for text although the numeric item above had it,
    // and 128 characters pass where 129 do not.
    struct Bad {
        int16_t no;
        uint8_t type;
        int16_t len;
        int32_t rc;
    } bad[] = {{255, 'C', 1, HVK_RC_ITEMNO},
               {0, 'N', 0, HVK_RC_ITEMNO},
               {1, 'X', 0, HVK_RC_ITEM_TYPE},
               {1, 'C', 129, HVK_RC_ITEM_TOO_LONG},
               {1, 'C', 128, 0}};
    std::string longtext(129, 'q');
    for (const auto& c : bad) {
        Intake x(5, 2);
        HvkItemValue v = {};
        v.item_number = c.no;
        v.item_type = c.type;
        v.char_ptr = longtext.data();
        v.char_len = c.len;
        hvk_ItemDocAdd(x.wa, 11, 1, &v, &x.info, &x.st);
        EXPECT_EQ(c.rc, x.st.retcode) << c.no << " " << c.type << " " << c.len;
        if (c.rc) {
            EXPECT_EQ(11, x.st.errcode);
        }
    }
    HvkItemValue v = {};
    v.item_number = 1;
    v.item_type = 'N';
    hvk_ItemDocAdd(in.wa, 6, 1, &v, &in.info, &in.st);
    EXPECT_EQ(0, in.st.retcode);  // flushed: no longer seen by the run
    // No flush since the last call, so the run still knows document 6 and refuses it.
    hvk_ItemDocAdd(in.wa, 6, 1, &v, &in.info, &in.st);
    EXPECT_EQ(HVK_RC_DOCNO_USED, in.st.retcode);
    EXPECT_EQ(1824, in.st.errcode);
}
