// The update text analysis and its normalizing buffer: pieces, word
// boundaries, making room, long words, Thai through ICU, the traces.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_ta_update_abase.h"
#include "duv_thai.h"
#include "tests/duv_common/duv_test_support.h"
#include "zol_ccsid.h"
#include "zol_lang.h"
#include "zol_mempool.h"

namespace {

// An analysis that keeps every piece handed on.
class Recorder : public DuvClTaUpdateABase {
public:
    explicit Recorder(ZolClMemoryPool* pool) : DuvClTaUpdateABase(pool, nullptr) {}
    void initialize() override {}
    int32_t processText(const DuvTyUTF16Unit* text, uint64_t units, int32_t state) override {
        // The units are copied, because text points into the buffer, which is filled again after
        // the piece was handed on.
        pieces.emplace_back(text, text + units);
        // Adding 10 makes the way of the state visible: one piece takes it from 0 to 10.
        return state + 10;
    }
    // Nothing is put between the pieces, so comparing with the input shows any unit lost, doubled
    // or moved.
    std::u16string joined() const {
        std::u16string all;
        for (const std::u16string& p : pieces) all += p;
        return all;
    }
    std::vector<std::u16string> pieces;
};

class DuvTaUpdateBuffer : public ::testing::Test {
protected:
    DuvTaUpdateBuffer() : pool(65536, 65536, 4096), ta(&pool) {}

    void start(const char* language = "en_US") {
        // The language comes before the document, as the buffer depends on it: th_TH gives an
        // expansion factor of 2, en_US one of 1.
        ta.setLanguage(ZolClLanguage(language));
        ta.startDocument(DuvTyDocumentNumber(7), ZolClCCSID(ZolClCCSID::CCSID_UCS2));
    }
    // Must stay declared before ta, which is built with its address; members are destroyed in
    // reverse order, so the pool outlives the analysis.
    ZolClMemoryPool pool;
    Recorder ta;
};

std::u16string repeat(const std::u16string& unit, size_t times) {
    std::u16string s;
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

}  // namespace

TEST_F(DuvTaUpdateBuffer, BeginTakesTheLargestChunkBehindALeadingBlank) {
    // Has to be read before start, which takes this chunk out of the pool.
    const uint64_t largest = pool.getLargestPossibleChunk();
    start();
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    // Bytes to units, less one for the leading blank: a chunk of 4096 bytes would give 2048 - 1 =
    // 2047.
    EXPECT_EQ(largest / 2 - 1, buffer.getCapacity());
    EXPECT_EQ(buffer.getCapacity(), buffer.getRemaining());
    // Index -1 is inside the chunk: the text starts one unit after its beginning.
    EXPECT_EQ(u' ', buffer.getTextStart()[-1]);
    EXPECT_EQ(1u, buffer.getExpansionFactor());
    EXPECT_EQ(7u, ta.getDocumentNumber());
}

TEST_F(DuvTaUpdateBuffer, TextThatFitsGoesInOnePieceAtFlush) {
    start();
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    buffer.flush();
    EXPECT_TRUE(ta.pieces.empty()) << "an empty buffer calls nothing";
    EXPECT_EQ(5u, buffer.append(u"hello", 5));
    EXPECT_EQ(1u, buffer.appendSeparator());
    EXPECT_EQ(5u, buffer.append(u"world", 5));
    EXPECT_TRUE(ta.pieces.empty());
    buffer.flush();
    ASSERT_EQ(1u, ta.pieces.size());
    EXPECT_EQ(u"hello world", ta.pieces[0]);
    EXPECT_EQ(10, ta.getState()) << "processText's answer becomes the state";
    EXPECT_EQ(buffer.getCapacity(), buffer.getRemaining());
}

TEST_F(DuvTaUpdateBuffer, LongTextGoesInPiecesThatEndBeforeABlankOrControl) {
    start();
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    const uint64_t capacity = buffer.getCapacity();
    // Words of 7 units, separated by a blank or a line feed.
    std::u16string text;
    while (text.size() < 3 * capacity) text += (text.size() / 8) % 3 ? u"abcdefg " : u"abcdefg\n";
    // For Latin text append returns as many units as it was given, so the sum must equal the
    // length of the text.
    uint64_t written = 0;
    for (size_t at = 0; at < text.size(); at += 1000)
        written += buffer.append(text.data() + at, std::min<size_t>(1000, text.size() - at));
    buffer.flush();
    EXPECT_EQ(text.size(), written);
    EXPECT_EQ(text, ta.joined());
    ASSERT_GE(ta.pieces.size(), 3u);
    // The last piece is left out: flush ends it where the text ends, which is behind a separator
    // and not behind a g.
    for (size_t i = 0; i + 1 < ta.pieces.size(); ++i) {
        const std::u16string& piece = ta.pieces[i];
        EXPECT_EQ(u'g', piece.back()) << "piece " << i;
        // The blank or line feed at a cut is not dropped; it opens the next piece.
        const DuvTyUTF16Unit next = ta.pieces[i + 1].front();
        EXPECT_TRUE(next == u' ' || next == u'\n') << "piece " << i + 1;
    }
}

TEST_F(DuvTaUpdateBuffer, APieceWithoutABlankGoesWhole) {
    start();
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    const uint64_t capacity = buffer.getCapacity();
    // Leaves three units free, so the five that follow do not fit and room has to be made. With no
    // blank to cut at, the whole word goes and the new text starts the next piece.
    const std::u16string word = repeat(u"x", capacity - 3);
    buffer.append(word.data(), word.size());
    buffer.append(u"yyyyy", 5);
    ASSERT_EQ(1u, ta.pieces.size());
    EXPECT_EQ(word, ta.pieces[0]);
    buffer.flush();
    EXPECT_EQ(u"yyyyy", ta.pieces[1]);
}

TEST_F(DuvTaUpdateBuffer, MakingRoomAfterASeparatorHandsOnTheUnitsBeforeIt) {
    start();
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    const uint64_t capacity = buffer.getCapacity();
    // 104 units, with blanks of its own, so a cut at a blank inside it would show in the first
    // piece.
    const std::u16string head = u"a b " + repeat(u"h", 100);
    buffer.append(head.data(), head.size());
    buffer.appendSeparator();
    // The tail has blanks of its own, but the mark decides.
    const std::u16string tail = repeat(u"t ", (capacity - head.size() - 1) / 2);
    // The tail fills the buffer up to at most one free unit, so the eight units after it force a
    // cut.
    buffer.append(tail.data(), tail.size());
    buffer.append(u"zzzzzzzz", 8);
    ASSERT_EQ(1u, ta.pieces.size());
    EXPECT_EQ(head, ta.pieces[0]);
    buffer.flush();
    // The separator itself stays behind and opens the second piece as a blank.
    EXPECT_EQ(u" " + tail + u"zzzzzzzz", ta.pieces[1]);
}

TEST_F(DuvTaUpdateBuffer, ASeparatorIntoAFullBufferFirstHandsOnEverything) {
    start();
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    // Fills the buffer to the last unit: triples as far as they go, then one c for each unit left
    // over.
    const std::u16string text =
        repeat(u"ab ", buffer.getCapacity() / 3) + repeat(u"c", buffer.getCapacity() % 3);
    ASSERT_EQ(buffer.getCapacity(), text.size());
    buffer.append(text.data(), text.size());
    ASSERT_EQ(0u, buffer.getRemaining());
    EXPECT_EQ(1u, buffer.appendSeparator());
    ASSERT_EQ(1u, ta.pieces.size());
    EXPECT_EQ(text, ta.pieces[0]);
    // Only the new separator is left. The blanks inside the text did not hold anything back.
    EXPECT_EQ(1u, buffer.getBuffered());
}

TEST_F(DuvTaUpdateBuffer, WordsLongerThanTheBufferProgress) {
    struct Case {
        const char* name;
        const char* language;
        std::u16string word;
    };
    const Case cases[] = {
        {"Latin", "en_US", u"q"},
        {"Thai", "th_TH", u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},
    };
    for (const Case& c : cases) {
        Recorder ta2(&pool);
        ta2.setLanguage(ZolClLanguage(c.language));
        ta2.startDocument(DuvTyDocumentNumber(1), ZolClCCSID(ZolClCCSID::CCSID_UCS2));
        DuvClTaUpdateBuffer& buffer = ta2.getBuffer();
        const uint64_t capacity = buffer.getCapacity();
        // About three buffers long in both cases: the six-unit Thai word is repeated a sixth as
        // often as the single letter.
        const std::u16string text = u"ab " + repeat(c.word, 3 * capacity / c.word.size());
        uint64_t written = buffer.append(text.data(), text.size());
        buffer.flush();
        // append counts the units it wrote after normalizing, which for Thai is more than the text
        // had. It is therefore compared with the pieces and not with the input.
        EXPECT_EQ(written, ta2.joined().size()) << c.name;
        EXPECT_GE(ta2.pieces.size(), 3u) << c.name;
        for (const std::u16string& piece : ta2.pieces) EXPECT_LE(piece.size(), capacity) << c.name;
        // The pieces joined are the normalized text: Thai gets a blank
        // after each segment it was cut into.
        std::u16string letters;
        for (DuvTyUTF16Unit u : ta2.joined())
            if (u != u' ') letters += u;
        EXPECT_EQ(u"ab" + repeat(c.word, 3 * capacity / c.word.size()), letters) << c.name;
        // Both cases share the pool, so it is emptied before the next Recorder takes its buffer
        // from it.
        pool.deleteAll();
    }
}

TEST_F(DuvTaUpdateBuffer, ThaiGreetingAndLatinWords) {
    start("th_TH");
    DuvClTaUpdateBuffer& buffer = ta.getBuffer();
    // A segment of a single unit doubles when its blank is added, which a factor of 2 covers.
    EXPECT_EQ(2u, buffer.getExpansionFactor());
    const std::u16string hello = u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35";  // two words: a greeting
    const std::u16string polite = u"\u0e04\u0e23\u0e31\u0e1a";
    const std::u16string text = hello + polite + u" ab cd";
    buffer.append(text.data(), text.size());
    buffer.flush();
    // Blanks of the input are segments too and get a blank of their own. Before ab there are
    // three: the one after the Thai word, the input's blank and the one added to it.
    EXPECT_EQ(hello + u" " + polite + u"   ab   cd ", ta.joined());
}

TEST(DuvThaiRoom, ASegmentWithoutItsBlank) {
    icu::BreakIterator* it = duvCreateThaiWordBreakIterator();
    const std::u16string hello = u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35";
    const std::u16string text = hello + u"\u0e04\u0e23\u0e31\u0e1a";
    // Exactly the six units of the first word, with no room for the blank that would follow it.
    std::u16string target(hello.size(), u'#');
    size_t left = text.size();
    EXPECT_EQ(hello.size(), duvThaiSeparateWords(target.data(), hello.size(), text.data(), left, it));
    EXPECT_EQ(hello, target);
    // left goes in as the units to read and comes back as those still unread: 10 - 6 = 4, so the
    // caller can go on with the second word.
    EXPECT_EQ(text.size() - hello.size(), left);
    duvDeleteBreakIterator(it);
}

TEST_F(DuvTaUpdateBuffer, LanguageTracesOnlyOnAChange) {
    duvtest::TraceRecorder trace;
    ta.setLanguage(ZolClLanguage("de_DE"));
    ta.setLanguage(ZolClLanguage("de_DE"));
    ta.setLanguage(ZolClLanguage("de_CH"));
    std::vector<std::string> languages, territories;
    for (const duvtest::TraceRecord& r : trace.records) {
        if (r.label == "new language") languages.push_back(r.data);
        if (r.label == "new language territory") territories.push_back(r.data);
        // A prefix test that takes in both labels, since language and territory are traced from
        // the same place.
        if (r.label.rfind("new language", 0) == 0) {
            EXPECT_EQ("duv_tl/duv_ta_abase:77", r.location);
            EXPECT_EQ(3, r.detail);
            EXPECT_EQ(4, r.component);
        }
    }
    // Three calls but two traces: the repeated de_DE is silent. A change of territory alone traces
    // the language again, and CH appears in lower case.
    EXPECT_EQ((std::vector<std::string>{"de", "de"}), languages);
    EXPECT_EQ((std::vector<std::string>{"de", "ch"}), territories);
}

TEST_F(DuvTaUpdateBuffer, DocumentTracesAndEnd) {
    // Set up before start, because the document number, CCSID and buffer size are traced while the
    // document begins.
    duvtest::TraceRecorder trace;
    start();
    // The count is kept by the caller: append's three units are added here and traced at the end
    // as 6 bytes.
    ta.addProcessedUnits(ta.getBuffer().append(u"abc", 3));
    ta.endDocument();
    // The end sets the state to 1, whatever processText returned for the last piece.
    EXPECT_EQ(1, ta.getState());
    EXPECT_EQ(0u, ta.getDocumentNumber());
    // There was no flush in this test; endDocument handed on the buffered abc.
    ASSERT_EQ(1u, ta.pieces.size());
    struct Expected {
        const char* label;
        const char* location;
        uint64_t value;
        size_t size;
    };
    // The buffer size is traced in units and includes the leading blank, hence the capacity plus
    // 1.
    const Expected expected[] = {
        {"doc number", "duv_tl/duv_ta_update_abase:92", 7, 8},
        {"original CCSID", "duv_tl/duv_ta_update_buffer:108", 13488, 4},
        {"TA buffer size", "duv_tl/duv_ta_update_buffer:108", ta.getBuffer().getCapacity() + 1, 8},
        {"number of bytes processed", "duv_tl/duv_ta_update_abase:116", 6, 8},
    };
    for (const Expected& e : expected) {
        const duvtest::TraceRecord* r = trace.find(e.label);
        ASSERT_NE(nullptr, r) << e.label;
        EXPECT_EQ(e.location, r->location) << e.label;
        // Must hold before the copy below, which reads e.size bytes from the record.
        ASSERT_EQ(e.size, r->data.size()) << e.label;
        // Starts at 0 because a 4-byte record fills only half of it; on a little-endian machine
        // that is the low half.
        uint64_t value = 0;
        memcpy(&value, r->data.data(), e.size);
        EXPECT_EQ(e.value, value) << e.label;
    }
}
