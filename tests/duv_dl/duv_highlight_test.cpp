// Highlighting without an index on disk: the containers, the UTF-16
// count, the text collector, the offset mappers through whole documents
// (the engine locating the words in the collected text), the refusals of
// the occurrence check, the fill step's passes and walks, and the
// highlight list's iterator.
#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "duv_document_offset_mapper.h"
#include "duv_exception.h"
#include "tests/duv_dl/duv_highlight_support.h"
#include "tests/duv_index/duv_raised.h"

namespace {

using duvtest::Range;

// Checks how phrases found in a document's collected text are traced back to byte ranges of the
// caller's document. Most whole-document tests collect the text first, turn a phrase's place in it
// into an engine position and give that to a highlighter, whose list is compared as kind, framed
// text and window. Other tests enter further down, at the containers, the fill step or the list
// iterator, with hand-made input. Collecting and highlighting have to run under the same
// normalization, since positions count normalized characters.
const DuvEnDocumentFormat kText = DuvEnDocumentFormat_Text;
const DuvEnDocumentFormat kXml = DuvEnDocumentFormat_Xml;

// Registered as m by the fixture below. The field secret is excluded, so its text is neither
// collected nor counted in positions, while body and title are ordinary fields that a highlighter
// can select.
const std::string kModel =
    "<XMLModel>"
    "<XMLFieldDefinition name=\"secret\" locator=\"secret\" exclude=\"yes\"/>"
    "<XMLFieldDefinition name=\"body\" locator=\"body\"/>"
    "<XMLFieldDefinition name=\"title\" locator=\"title\"/>"
    "</XMLModel>";

// "reason@origin" of the exception a call raises.
template <class F>
std::string raised(F&& f) {
    // The qualified name picks the shared helper, which hands back the exception; an unqualified
    // call would find this template itself.
    const DuvClException e = duvtest::raised(std::forward<F>(f));
    // Without a module the text ends at the @ sign, so a null pointer never reaches the string.
    return std::to_string(e.getReasonCode()) + "@" + (e.getModule() != nullptr ? e.getModule() : "");
}

TEST(HighlightContainers, FieldNumbersGrowAndStayUnique) {
    DuvClFieldNumberArray a(10);
    // Each step fits capacity + capacity / 2 + 2 in whole numbers: 10 gives 17, 17 gives 27 and 27
    // gives 42, which is room for all 40 numbers.
    const uint64_t capacities[] = {10, 17, 27, 42};
    int step = 0;
    for (DuvTyFieldNumber n = 1; n <= 40; ++n) {
        a.addUnique(n);
        // The repeated number must neither be counted nor cause growth; otherwise the array would
        // hold 80 entries and leave the first capacity too early.
        a.addUnique(n);
        // Growth is due with the first number that no longer fits: the 11th into 10, the 18th into
        // 17 and the 28th into 27.
        if (n == 11 || n == 18 || n == 28) ++step;
        ASSERT_EQ(capacities[step], a.getCapacity()) << n;
    }
    EXPECT_EQ(40u, a.getCount());
    EXPECT_TRUE(a.contains(40));
    EXPECT_FALSE(a.contains(41));
    DuvClFieldNumberArray empty(0);
    // Even 0 is not found in an empty array, so the answer depends on the count and not on what
    // the storage holds.
    EXPECT_FALSE(empty.contains(0));
    empty.addUnique(7);
    // The same growth rule starting from nothing: 0 + 0 + 2.
    EXPECT_EQ(2u, empty.getCapacity());
    EXPECT_TRUE(empty.contains(7));
}

TEST(HighlightContainers, PointerArrayKeepsOrderAndItsCapacity) {
    DuvClPointerArray none(0);
    EXPECT_EQ(0u, none.getCount());
    // Unlike the field numbers, this array does not grow: with capacity 0 the first element is
    // refused. The comparison stops after 26 characters, at the colon, so the number that follows
    // in the origin does not matter.
    EXPECT_EQ("7@duv_dl/duv_pointerarray:", raised([&] { none.addElement(0, 1, 1); }).substr(0, 26));
    DuvClPointerArray a(2);
    // The positions 5 and 2 go in falling order and are read back that way: the array keeps the
    // order of insertion and does not sort.
    a.addElement(100001, 5, 3);
    a.addElement(0, 2, 1);
    ASSERT_EQ(2u, a.getCount());
    EXPECT_EQ(100001, a.at(0).iv_lKind);
    EXPECT_EQ(5u, a.at(0).iv_ullPosition);
    EXPECT_EQ(1u, a.at(1).iv_ullLength);
    DuvClPointerArrayIterator it(a);
    it.next();
    it.next();
    EXPECT_TRUE(it.isAtEnd());
}

TEST(HighlightContainers, Utf16CharactersCoverBytes) {
    // Eight bytes: a takes 2, the surrogate pair 4 and b 2. A character counts as soon as its
    // first byte is covered, so 3 bytes already give 2 characters, and the pair stays one
    // character at 4 and 6 bytes.
    const DuvTyUTF16Unit text[] = {u'a', 0xD83D, 0xDE00, u'b'};
    struct Case {
        uint64_t bytes;
        uint64_t characters;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {6, 2}, {7, 3}, {8, 3}};
    for (const Case& c : cases) EXPECT_EQ(c.characters, duvCountUtf16Characters(text, c.bytes)) << c.bytes;
}

class Highlighting : public duvtest::HighlightFixture {
protected:
    // No name here covers the element zz, and the tests for an unknown field depend on that.
    Highlighting()
        : HighlightFixture({"/doc", "/doc/b", "/doc/p", "secret", "body", "title", "/doc/title", "/doc/body"},
                           {{"m", kModel}}) {}
};

TEST_F(Highlighting, CollectorNormalizesGrowsAndDropsExcludedText) {
    setNormalization({2, false, false});  // NFKC: the fraction becomes five bytes
    // The two input bytes become "1", a fraction slash of three bytes and "4", so the text
    // outgrows the size the collector was prepared for. The literal is split because a 4 directly
    // after \x84 would be read as part of the hex escape.
    EXPECT_EQ(
        "1\xE2\x81\x84"
        "4",
        collect("\xC2\xBC", kText));
    setNormalization({0, true, false});
    // Each tag leaves one blank. Two come before Baer, the end of b and the blank in the text make
    // two more, and the three at the end are both secret tags and the end of doc. The excluded x
    // is gone, but its tags still leave their blanks.
    EXPECT_EQ("  Baer  Fuchs   ", collect("<doc><b>Bär</b> Fuchs<secret>x</secret></doc>", kXml, "m"));
    // An element the index has no field for: warning 403, collecting goes on.
    info.clearForCall();
    EXPECT_EQ("  y  ", collect("<doc><zz>y</zz></doc>", kXml));
    EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, info.getReasonCode());
}

TEST_F(Highlighting, OpenFieldsStopAt512) {
    DuvClOpenFields fields;
    // Fills the stack to its limit with a single excluded entry, i = 3.
    for (int i = 0; i < 512; ++i) fields.push(2, i == 3 ? 1 : 0);
    EXPECT_EQ("39@duv_dl/duv_text_collector:", raised([&] { fields.push(2, 0); }).substr(0, 29));
    // The refused push has left the depth as it was. Popping down to four then leaves i = 0 to 3,
    // which puts the excluded entry on top.
    EXPECT_EQ(512, fields.getDepth());
    while (fields.getDepth() > 4) fields.pop();
    EXPECT_EQ(1, fields.isExcluded());
}

// Each case: the document, its format, the phrases (of the collected
// text) to highlight, and the ranges of the caller's bytes they get.
TEST_F(Highlighting, OccurrencesFrameTheirWordsInTheCallersBytes) {
    // The kinds seen here are 100000 for text, 100001 for a comment, 100002 for an attribute value
    // and 100003 for a processing instruction. The last two frame the whole markup, so two words
    // of one attribute value give the same range twice.
    struct Case {
        const char* what;
        std::string doc;
        DuvEnDocumentFormat format;
        bool umlaut;
        std::vector<std::string> phrases;
        std::vector<Range> expected;
    } cases[] = {
        {"one word", "fox", kText, false, {"fox"}, {{100000, "fox", "fox"}}},
        {"plain text",
         "one two three",
         kText,
         false,
         {"two", "three"},
         {{100000, "two", "two"}, {100000, "three", "three"}}},
        {"byte-order mark", "\xEF\xBB\xBFone two", kText, false, {"two"}, {{100000, "two", "two"}}},
        {"phrase then its inner word",
         "the quick brown fox",
         kText,
         false,
         {"quick brown fox", "brown"},
         {{100000, "quick brown fox", "quick brown fox"}, {100000, "brown", "brown fox"}}},
        {"after an umlaut (text)",
         "Bär und Fuchs",
         kText,
         true,
         {"Baer", "Fuchs"},
         {{100000, "Bär", "Bär"}, {100000, "Fuchs", "Fuchs"}}},
        {"entity inside a word",
         "<doc>x AT&amp;T y</doc>",
         kXml,
         false,
         {"AT&T", "y"},
         {{100000, "AT&amp;T", "AT&amp;T"}, {100000, "y", "y"}}},
        {"character reference", "<doc>caf&#233; ok</doc>", kXml, false, {"ok"}, {{100000, "ok", "ok"}}},
        {"comment",
         "<doc><!--see note--> z</doc>",
         kXml,
         false,
         {"note", "z"},
         {{100001, "note", "note"}, {100000, "z", "z"}}},
        {"attribute value: the whole start tag, twice",
         "<doc><p id=\"alpha beta\">z</p></doc>",
         kXml,
         false,
         {"alpha", "beta", "z"},
         {{100002, "<p id=\"alpha beta\">", "<p id=\"alpha beta\">"},
          {100002, "<p id=\"alpha beta\">", "<p id=\"alpha beta\">"},
          {100000, "z", "z"}}},
        {"processing instruction",
         "<doc><?app run fast?> x</doc>",
         kXml,
         false,
         {"fast", "x"},
         {{100003, "<?app run fast?>", "<?app run fast?>"}, {100000, "x", "x"}}},
        {"own declaration",
         "<?xml version=\"1.0\"?><doc>red fox</doc>",
         kXml,
         false,
         {"fox"},
         {{100000, "fox", "fox"}}},
        {"no declaration", "<doc>red fox</doc>", kXml, false, {"fox"}, {{100000, "fox", "fox"}}},
        {"phrase over a line end",
         "<doc>quick\r\nbrown dog</doc>",
         kXml,
         false,
         {"quick\nbrown", "dog"},
         {{100000, "quick\r\nbrown", "quick\r\nbrown"}, {100000, "dog", "dog"}}},
        {"phrase over an end tag",
         "<doc><b>quick</b> fox ran</doc>",
         kXml,
         false,
         {"quick  fox", "ran"},
         {{100000, "quick</b> fox", "quick</b> fox"}, {100000, "ran", "ran"}}},
        {"after an umlaut (xml)",
         "<doc>B&#228;r &amp; Fuchs</doc>",
         kXml,
         true,
         {"Baer", "Fuchs"},
         {{100000, "B&#228;r", "B&#228;r"}, {100000, "Fuchs", "Fuchs"}}},
        {"after an expanded umlaut",
         "<doc>Bär Öl Fuchs</doc>",
         kXml,
         true,
         {"Oel", "Fuchs"},
         {{100000, "Öl", "Öl"}, {100000, "Fuchs", "Fuchs"}}},
        {"after a character outside the BMP",
         "<doc>\xF0\x9F\x98\x80 fox \xF0\x9F\x98\x80</doc>",
         kXml,
         false,
         {"fox"},
         {{100000, "fox", "fox"}}},
        {"utf-8 mark and xml",
         "\xEF\xBB\xBF<doc>red fox</doc>",
         kXml,
         false,
         {"fox"},
         {{100000, "fox", "fox"}}},
    };
    for (const Case& c : cases) {
        // Has to come before both collect() and index(), which take over the current setting. With
        // umlauts expanded, "Bär Öl Fuchs" is counted as Baer 1 to 4, Oel 5 to 7 and Fuchs from 8;
        // without it the positions would point elsewhere.
        setNormalization({0, c.umlaut, false});
        const std::string collected = collect(c.doc, c.format);
        std::vector<DuvStHighlightOccurrence> occs;
        // Phrases are listed in the order of the text, because the highlighter refuses occurrences
        // whose positions do not rise.
        for (const std::string& p : c.phrases) occs.push_back(occurrence(collected, p));
        // With T and M both 0 a window adds no context, so it equals the framed text. The
        // exception is brown inside "quick brown fox": its window does not end before the previous
        // one and runs on to fox.
        DuvClHighlighter h(index(), 0, 0);
        EXPECT_EQ(c.expected, highlight(h, c.doc, c.format, occs)) << c.what;
    }
}

TEST_F(Highlighting, ExcludedTextIsSkippedAndSelectedFieldsRestrict) {
    const std::string doc =
        "<doc><title>red fox</title><secret>hidden fox</secret><body>brown fox</body></doc>";
    const std::string collected = collect(doc, kXml, "m");
    EXPECT_EQ(std::string::npos, collected.find("hidden"));
    // Without the secret text, red is at 1, fox at 4, brown at 7 and the second fox at 12. The fox
    // inside secret has no position at all, so the second occurrence is the one in body.
    const std::vector<DuvStHighlightOccurrence> occs = {occurrence(collected, "fox"),
                                                        occurrence(collected, "fox", 1)};
    // No field is selected, which means no restriction: both occurrences are returned.
    DuvClHighlighter all(index(), 0, 0);
    EXPECT_EQ((std::vector<Range>{{100000, "fox", "fox"}, {100000, "fox", "fox"}}),
              highlight(all, doc, kXml, occs, "m"));

    DuvClHighlighter body(index(), 0, 0);
    body.addField("body");
    // Selecting a field again has no effect, because the selection keeps its numbers unique.
    body.addField("body");
    EXPECT_EQ(1u, body.getSelectedFields().getCount());
    DuvTyOwned<DuvClHighlightList> list(
        body.process(doc.data(), doc.size(), kXml, 1208, "m", occs.data(), occs.size()));
    ASSERT_EQ(1u, list->obtainNumberOfElements());
    // Both occurrences frame the same word, so the offset has to show that the one in body was
    // kept.
    EXPECT_EQ(doc.find("fox</body>"), list->at(0).iv_ullStartOffset);

    // A field the index does not know: warning 403, nothing selected; a
    // selected field that never occurs leaves the list empty.
    DuvClHighlighter none(index(), 0, 0);
    // Clears what earlier calls left behind, so the reason read below belongs to this addField().
    info.clearForCall();
    none.addField("nosuch");
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, info.getReasonCode());
    EXPECT_TRUE(none.getSelectedFields().isEmpty());
    none.addField("secret");
    DuvTyOwned<DuvClHighlightList> empty(
        none.process(doc.data(), doc.size(), kXml, 1208, "m", occs.data(), occs.size()));
    EXPECT_EQ(0u, empty->obtainNumberOfElements());
    // A list without elements still has room for one.
    EXPECT_EQ(1u, empty->getCapacity());
}

TEST_F(Highlighting, RefusedOccurrencesAndFormats) {
    const std::string doc = "one two three four";
    DuvClHighlighter h(index(), 0, 0);
    // Positions have to start at 0 or more and rise strictly, so 3 after 3 fails like 2 after 3,
    // both with 700. Values out of range give 701. In the last case the text has 15 characters
    // besides blanks, so position 90 passes the first checks and fails later.
    struct Case {
        std::vector<DuvStHighlightOccurrence> occs;
        std::string raised;
    } cases[] = {
        {{{0, 3, 1, 0, 0}, {0, 3, 1, 0, 0}}, "700@duv_dl/duv_highlighter:408"},
        {{{0, 3, 1, 0, 0}, {0, 2, 1, 0, 0}}, "700@duv_dl/duv_highlighter:408"},
        {{{0, -1, 1, 0, 0}}, "700@duv_dl/duv_highlighter:408"},
        {{{0, 1, 0, 0, 0}}, "701@duv_dl/duv_highlighter:423"},
        {{{0, 1, 1, 101, 0}}, "701@duv_dl/duv_highlighter:423"},
        {{{0, 1, 1, 0, 2}}, "701@duv_dl/duv_highlighter:423"},
        {{{-1, 1, 1, 0, 0}}, "701@duv_dl/duv_highlighter:423"},
        // Beyond the last word: found out after the engine call.
        {{{0, 1, 3, 0, 0}, {0, 90, 1, 0, 0}}, "701@duv_dl/duv_highlighter:475"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.raised, raised([&] {
                      DuvTyOwned<DuvClHighlightList> list(h.process(doc.data(), doc.size(), kText, 1208,
                                                                    nullptr, c.occs.data(), c.occs.size()));
                  }))
            << c.occs.size();
    }
    // Neighbouring positions are enough: 2 and 3 are the n and the e of "one", and an occurrence
    // need not begin at a word.
    const std::vector<DuvStHighlightOccurrence> ordered = {{0, 2, 1, 0, 0}, {0, 3, 1, 0, 0}};
    DuvTyOwned<DuvClHighlightList> accepted(
        h.process(doc.data(), doc.size(), kText, 1208, nullptr, ordered.data(), ordered.size()));
    EXPECT_EQ(2u, accepted->obtainNumberOfElements());
    DuvClPointerArray located(1);
    const DuvStHighlightOccurrence one{0, 1, 1, 0, 0};
    // INT32_MAX is widened to 64 bits before 1 is added, as the sum would overflow an int. Behind
    // that number stand a single occurrence and 18 bytes of text, so the refusal has to come
    // before it is used to read memory.
    EXPECT_EQ("25@duv_dl/duv_highlighter:400", raised([&] {
                  h.locateOccurrences(&one, *normalizer, uint64_t{INT32_MAX} + 1, doc.data(), doc.size(),
                                      located);
              }));
    EXPECT_EQ("13@duv_dl/duv_highlighter:184", raised([&] {
                  h.process(doc.data(), doc.size(), static_cast<DuvEnDocumentFormat>(4711), 1208, nullptr,
                            &one, 1);
              }));
    // The second pass meets a field the index does not know: an error.
    const std::string unknown = "<doc><zz>one</zz></doc>";
    const DuvStHighlightOccurrence first{0, 1, 3, 0, 0};
    // The same kind of element costs the collector just a warning. Here it raises, although the
    // highlighter has no field selected.
    EXPECT_EQ("403@duv_dl/duv_document_offset_mapper_xml:744",
              raised([&] { h.process(unknown.data(), unknown.size(), kXml, 1208, nullptr, &first, 1); }));
}

// The fill step on "alpha beta gamma delta epsilon" (30 bytes): each case
// gives T, M, the byte-order-mark length and the mapped occurrences
// (position, length), and the framed text and window of each element.
TEST_F(Highlighting, FillStepWindows) {
    // Word starts for following the cases: alpha 0, beta 6, gamma 11, delta 17, epsilon 23.
    const std::string text = "alpha beta gamma delta epsilon";
    // Byte offsets into the text after a byte-order mark: the case with the mark uses the same 0
    // and 11 as the others.
    struct Occ {
        uint64_t position;
        uint64_t length;
    };
    // For gamma, bytes 11 to 16, T = 3 gives 8 to 19. With M = 8 both ends move out to word
    // boundaries, 6 and 22. For delta, 17 to 22, M = 5 stops the search at 12 and 27, inside
    // words. In the last case the occurrence at 40 yields one empty element, and the one at 50
    // yields none.
    struct Case {
        const char* what;
        int64_t t, m;
        bool bom;
        std::vector<Occ> occs;
        std::vector<std::pair<std::string, std::string>> expected;  // text, window
    } cases[] = {
        {"T = M: exactly T on either side", 3, 3, false, {{11, 5}}, {{"gamma", "ta gamma de"}}},
        {"M > T: out to the word boundaries", 3, 8, false, {{11, 5}}, {{"gamma", "beta gamma delta"}}},
        {"M > T: no further back than M", 3, 5, false, {{17, 5}}, {{"delta", "amma delta epsi"}}},
        {"M < T: back to the word start, end not widened",
         3,
         1,
         false,
         {{11, 5}},
         {{"gamma", "beta gamma de"}}},
        {"a blank before the window start point", 5, 15, false, {{11, 5}}, {{"gamma", "beta gamma delta"}}},
        {"a blank after the window end point",
         6,
         16,
         false,
         {{11, 5}},
         {{"gamma", "alpha beta gamma delta"}}},
        {"near the start and the end",
         8,
         20,
         false,
         {{0, 5}, {23, 7}},
         {{"alpha", "alpha beta gamma"}, {"epsilon", "gamma delta epsilon"}}},
        {"byte-order mark", 3, 3, true, {{0, 5}, {11, 5}}, {{"alpha", "alpha be"}, {"gamma", "ta gamma de"}}},
        {"a phrase, then its inner word",
         0,
         0,
         false,
         {{6, 16}, {11, 5}},
         {{"beta gamma delta", "beta gamma delta"}, {"gamma", "gamma delta"}}},
        {"window end already behind the target",
         2,
         12,
         false,
         {{6, 4}, {11, 1}},
         {{"beta", "alpha beta gamma"}, {"g", "beta gamma"}}},
        {"occurrences beyond the end",
         0,
         0,
         false,
         {{23, 7}, {40, 2}, {50, 1}},
         {{"epsilon", "epsilon"}, {"", ""}}},
    };
    for (const Case& c : cases) {
        const std::string doc = (c.bom ? "\xEF\xBB\xBF" : "") + text;
        // Sized exactly, since this array refuses elements beyond its capacity.
        DuvClPointerArray mapped(c.occs.size());
        for (const Occ& o : c.occs) mapped.addElement(100000, o.position, o.length);
        DuvClHighlightList list(&info, c.occs.size());
        // The list gets its body here, before the fill step appends elements to it.
        list.attachNewBody();
        DuvClHighlighter h(index(), c.t, c.m);
        h.fillHighlightList(list, *normalizer, doc.data(), doc.size(), c.bom ? 3 : 0, mapped);
        std::vector<std::pair<std::string, std::string>> got;
        // ranges() also checks that each window encloses its text and stays inside the document.
        for (const Range& r : ranges(list, doc)) got.emplace_back(r.text, r.window);
        EXPECT_EQ(c.expected, got) << c.what;
    }
}

TEST_F(Highlighting, ListIteratorContract) {
    DuvClHighlightList empty(&info, 1);
    empty.attachNewBody();
    DuvClHighlightListIterator e(&empty);
    // Being at the first position means standing at 0, which holds without elements too; whether
    // there is something to read is told by isValid().
    EXPECT_TRUE(e.isAtFirst());
    EXPECT_FALSE(e.isValid());
    EXPECT_FALSE(e.isAtLast());
    EXPECT_FALSE(e.setToFirst());
    EXPECT_FALSE(e.setToLast());
    EXPECT_FALSE(e.setToNext(0));

    // Created on the heap because it has to be deleted while its iterator lives on.
    DuvClHighlightList* list = duvNew<DuvClHighlightList>(&info, 3);
    list->attachNewBody();
    for (int i = 0; i < 3; ++i) list->append().iv_ullStartOffset = 10 * i;
    EXPECT_EQ("7@duv_dl/duv_highlight_list:", raised([&] { list->append(); }).substr(0, 28));
    DuvClListIterator* it = list->createIterator();
    auto& h = *static_cast<DuvClHighlightListIterator*>(it);
    // The argument is a number of steps from the current position. From 0, a step of 0 stays, 3
    // would leave the three elements and 2 reaches the last. A refused step leaves the position
    // alone, as getPosition() shows below.
    EXPECT_TRUE(h.setToNext(0));
    EXPECT_FALSE(h.setToNext(UINT64_MAX));  // never wraps round
    EXPECT_FALSE(h.setToNext(3));
    EXPECT_TRUE(h.setToNext(2));
    EXPECT_TRUE(h.isAtLast());
    EXPECT_EQ(20u, h.element().iv_ullStartOffset);
    EXPECT_FALSE(h.setToNext(1));
    EXPECT_EQ(2u, h.getPosition());
    EXPECT_FALSE(h.setToPrevious(3));
    EXPECT_TRUE(h.setToPrevious(1));
    EXPECT_TRUE(h.setToLast());
    // Three elements but a count of 2: it tells who holds the body, here the list and its
    // iterator.
    EXPECT_EQ(2u, list->getBody()->getCount());

    // After the list is deleted: guarded operations raise 46, the position
    // still answers.
    duvDelete(list);
    // The function taking the iterator answers 0 for a deleted list, where the method isValid()
    // raises.
    EXPECT_EQ(0, duvListIteratorIsValid(it));
    const std::string k46 = "46@duv_dl/duv_highlight_list:360";
    EXPECT_EQ(k46, raised([&] { h.isValid(); }));
    EXPECT_EQ(k46, raised([&] { h.isAtLast(); }));
    EXPECT_EQ(k46, raised([&] { h.setToLast(); }));
    EXPECT_EQ(k46, raised([&] { h.setToNext(1); }));
    EXPECT_EQ(k46, raised([&] { h.setToFirst(); }));
    EXPECT_TRUE(h.isAtFirst());  // setToFirst set the position before it raised
    // Stepping back needs nothing but the position, now 0, so it still answers: one step back is
    // refused and none is accepted.
    EXPECT_FALSE(h.setToPrevious(1));
    EXPECT_TRUE(h.setToPrevious(0));
    DuvTyIteratorHandle handle = it;
    // With the list gone, deleting through the handle is expected to report a handle error instead
    // of raising.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(&handle));
}

}  // namespace
