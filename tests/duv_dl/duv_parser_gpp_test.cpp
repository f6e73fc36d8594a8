// The structured-text parser through the real scanner and a model
// collection: the events of start and end tags, failed candidates, the
// warnings, the finder and cursor kept between documents, lone surrogates.
#include <string>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "duv_gpp_tag_finder.h"
#include "duv_parser_gpp.h"
#include "duv_textcursor.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_parser_test_support.h"

namespace {

// Feeds small documents to the structured-text parser and compares the events it sends with an
// expected log. The fixture stores a handful of one- or two-tag models and obtains the parser;
// `run` then passes a document through the scanner into that parser and returns what the recorder
// wrote. Parser, scanner and error info live as long as the fixture, so each case in a loop also
// shows that nothing of the document before it leaks in. A separate test drives the text cursor
// alone, without a parser.
std::string model(const std::string& body) { return "<GPPModel>" + body + "</GPPModel>"; }

// The tags are escaped because they sit in XML attributes: `&lt;title&gt;` stands for the tag
// `<title>`. Expected logs depend on which definitions have an end tag (`m`, `d`) and which are
// closed by the next start tag (`f`, `y`), so changing a definition here changes logs in several
// tests.
class GppParser : public duvtest::ParserFixture {
protected:
    GppParser()
        : ParserFixture(
              DuvEnDocumentFormat_Structured,
              {{"m",
                model("<GPPFieldDefinition name=\"title\" start=\"&lt;title&gt;\" end=\"&lt;/title&gt;\"/>")},
               {"f", model("<GPPFieldDefinition name=\"f\" start=\"F:\"/>")},
               {"d",
                model(
                    "<GPPFieldDefinition name=\"df\" start=\"&lt;d&gt;\" end=\"&lt;/d&gt;\" exclude=\"yes\"/>"
                    "<GPPAttributeDefinition name=\"da\" type=\"number\" start=\"&lt;d&gt;\" "
                    "end=\"&lt;/d&gt;\"/>")},
               {"y", model("<GPPAttributeDefinition name=\"year\" type=\"DATE\" start=\"Y:\"/>"
                           "<GPPFieldDefinition name=\"e\" start=\"\xF0\x9F\x98\x80:\"/>")},
               {"a", model("<GPPFieldDefinition name=\"x\" start=\"&lt;a&gt;\"/>")},
               {"b", model("<GPPFieldDefinition name=\"y\" start=\"&lt;b&gt;\"/>")},
               {"long", model("<GPPFieldDefinition name=\"z\" start=\"&lt;chapter&gt;\"/>")}}) {}

    // Error info is cleared before the document, not after it, so that callers can still check
    // return code, reason and context once the log is back. A warning threshold set by a test
    // stays in force across this clearing.
    std::string run(const std::string& doc, const char* modelName) {
        duvtest::Recorder r;
        info.clearForCall();
        info.setContext(nullptr);
        duvtest::runDocument(*parser, scanner, DuvEnParseMode_Index, r, doc, modelName);
        return r.log;
    }
    // A document given as UTF-16 units (host order), lone surrogates and all.
    std::string runUnits(const std::u16string& doc, const char* modelName) {
        // Lone surrogates have no valid UTF-8 form, so these documents skip `runDocument` and
        // enter the scanner as raw units. The length is given in bytes, hence two per unit.
        duvtest::Recorder r;
        info.clearForCall();
        scanner.reset();
        scanner.convertToUtf16(reinterpret_cast<const char*>(doc.data()), doc.size() * 2,
                               ZolClCCSID(ZolClCCSID::CCSID_UCS2));
        parser->startDocument(DuvEnParseMode_Index, &r, nullptr, nullptr, modelName);
        parser->parseDocument(scanner);
        parser->endDocument();
        return r.log;
    }
    // The unchecked downcast holds because the constructor asked the holder for the structured
    // format.
    DuvClParserGpp& gpp() { return *static_cast<DuvClParserGpp*>(parser); }
};

// In the logs `/F /A |` comes before every start tag, even when nothing was open, while an end tag
// gives `/F |` in model `m`. `F:x F:y` shows the closing by a start tag: the second `F:` ends the
// first field, whose text keeps the blank, `x `. The character U+1F601 shares its first UTF-16
// unit, D83D, with the start tag of `e`, yet must come out whole as text.
TEST_F(GppParser, EventsOfTagsAndText) {
    struct Case {
        const char* model;
        std::string doc;
        std::string log;
    } cases[] = {
        {"m", "a<title>b</title>c", "T(a) /F /A | F(title) T(b) /F | T(c)"},
        // Without an end tag the next start tag ends the field; the last stays open.
        {"f", "F:x F:y", "/F /A | F(f) T(x ) /F /A | F(f) T(y)"},
        // A failed candidate is text; a tag beginning inside it is found.
        {"m", "<tit<title>x</title>", "T(<tit) /F /A | F(title) T(x) /F |"},
        {"m", "<<title>x</title>", "T(<) /F /A | F(title) T(x) /F |"},
        // Inside a field with an end tag, start tags are text.
        {"m", "<title><title>x</title>", "/F /A | F(title) T(<title>x) /F |"},
        {"m", "<title>a</ti</title>b", "/F /A | F(title) T(a</ti) /F | T(b)"},
        {"m", "<title>a<</title>", "/F /A | F(title) T(a<) /F |"},
        {"m", "</title>x", "T(</title>x)"},
        {"m", "no tag at all", "T(no tag at all)"},
        {"m", "ab<tit", "T(ab<tit)"},
        {"m", "", ""},
        // Field and attribute on one start tag: both open and close together.
        {"d", "<d>1999</d>z", "/F /A | F(df,x) A(da,100001) T(1999) /F /A | T(z)"},
        {"y", "Y:2001 x\xF0\x9F\x98\x80:smile", "/F /A | A(year,100002) T(2001 x) /F /A | F(e) T(smile)"},
        {"y", "\xF0\x9F\x98\x81:", "T(\\uD83D\\uDE01:)"},
        {"y", "y:1", "T(y:1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.log, run(c.doc, c.model)) << c.doc;
        EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode()) << c.doc;
        // Idle is required even where the document ended inside a field or partway through a tag.
        EXPECT_EQ(DuvEnGppScanState_Idle, gpp().getScanState());
    }
}

// A warning doesn't cost any text: the events are the same as if the field had simply run to the
// end of the document.
TEST_F(GppParser, Warnings) {
    struct Case {
        const char* model;
        std::string doc;
        std::string log;
        DuvEnReasonCode reason;
        std::string context;
    } cases[] = {
        {"m", "<title>b", "/F /A | F(title) T(b)", DuvEnReasonCode_Gpp_end_tag_pending, "Tag: </title>"},
        // Part of the end tag at the very end: it is text after all.
        {"m", "<title>b</tit", "/F /A | F(title) T(b</tit)", DuvEnReasonCode_Gpp_end_tag_pending,
         "Tag: </title>"},
        {"m", "<title></title", "/F /A | F(title) T(</title)", DuvEnReasonCode_Gpp_end_tag_pending,
         "Tag: </title>"},
        {nullptr, "a<title>b", "T(a<title>b)", DuvEnReasonCode_Gpp_no_model_used, ""},
    };
    // Kept across the loop to compare where the warnings were raised. The size, the loop bound and
    // the number of cases must change together.
    std::string origins[4];
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.log, run(c.doc, c.model)) << c.doc;
        EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode()) << c.doc;
        EXPECT_EQ(c.reason, info.getReasonCode()) << c.doc;
        EXPECT_EQ(DuvEnErrorAction_Inform, info.getAction()) << c.doc;
        EXPECT_EQ(c.context, info.getContext()) << c.doc;
        origins[i] = info.getOrigin();
        // `rfind` with position 0 matches only at the start, so this is a prefix test; what
        // follows the colon is left open.
        EXPECT_EQ(0u, origins[i].rfind("duv_dl/duv_parser_gpp:", 0)) << origins[i];
    }
    // The missing end tag is reported from two places: one when the document ends in plain field
    // text, the other when it ends inside a partly matched end tag. Cases 1 and 2 share the
    // latter.
    EXPECT_NE(origins[0], origins[1]);
    EXPECT_EQ(origins[1], origins[2]);
    EXPECT_NE(origins[0], origins[3]);
}

TEST_F(GppParser, AWarningThresholdEndsTheDocument) {
    info.setWarningThreshold(1);
    // The cast gives both list elements the type `const char*`; a bare `nullptr` would leave the
    // list without a common type. With `m` the warning is the pending end tag, with null the
    // missing model.
    for (const char* model : {"m", static_cast<const char*>(nullptr)}) {
        try {
            run("<title>b", model);
            ADD_FAILURE() << "no exception";
        } catch (const DuvClException& e) {
            EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, e.getReasonCode());
        }
        // The state must be idle although the document was broken off by an exception.
        EXPECT_EQ(DuvEnGppScanState_Idle, gpp().getScanState());
    }
    // The parser is whole for the next document.
    info.setWarningThreshold(0);
    EXPECT_EQ("T(a) /F /A | F(title) T(b) /F |", run("a<title>b</title>", "m"));
}

TEST_F(GppParser, SetUpErrorsPropagate) {
    try {
        // The unknown name is refused before any text is read, and `runDocument` doesn't call
        // `endDocument` when `startDocument` throws. The parser has to cope with that, as the run
        // at the end of this test shows.
        run("x", "nosuch");
        ADD_FAILURE() << "no exception";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Docmodel_model_unknown, e.getReasonCode());
    }
    // A document that never started has nothing to read.
    duvtest::Recorder r;
    scanner.reset();
    scanner.convertToUtf16("abc", 3, ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)));
    // The scanner holds fresh text, but no `startDocument` came first; the call must return
    // without raising.
    parser->parseDocument(scanner);
    EXPECT_EQ("", r.log);
    EXPECT_EQ("T(x)", run("x", "m"));
}

TEST_F(GppParser, TheFinderFollowsTheModelAndTheCursorItsLookAhead) {
    const std::string doc = "<a>1<b>2";
    EXPECT_EQ("/F /A | F(x) T(1<b>2)", run(doc, "a"));
    const DuvClGppTagFinder* pFinder = gpp().getTagFinder();
    ASSERT_NE(nullptr, gpp().getCursor());
    // In these models the cursor's tag is one more than the longest start tag: 3 units of `<a>`
    // give 4, 9 units of `<chapter>` give 10, and no tags at all give 1.
    EXPECT_EQ(4u, gpp().getCursor()->getTag());
    {
        // The same model again: neither finder nor cursor is made anew.
        duvtest::CountingAllocator allocator;
        // With the allocator set to fail at once, a run succeeds only if it allocates nothing
        // through it. That is how reuse is proved here; the switch to model `b` has to allocate
        // and ends in the fatal exception.
        allocator.failAt() = 0;
        EXPECT_EQ("/F /A | F(x) T(1<b>2)", run(doc, "a"));
        EXPECT_EQ(pFinder, gpp().getTagFinder());
        // Another model: the finder is rebuilt.
        EXPECT_THROW(run(doc, "b"), ZolClExceptionFatal);
    }
    // This also shows that the failed rebuild left the parser usable. `<a>` is plain text now,
    // because only the tags of `b` count.
    EXPECT_EQ("T(<a>1) /F /A | F(y) T(2)", run(doc, "b"));
    // `<b>` is as long as `<a>`, so the tag stays 4 although the model changed.
    EXPECT_EQ(4u, gpp().getCursor()->getTag());
    EXPECT_EQ("/F /A | F(x) T(1<b>2)", run(doc, "a"));
    EXPECT_EQ("T(<a>1<b>2)", run(doc, "long"));
    EXPECT_EQ(10u, gpp().getCursor()->getTag());
    // No model twice: one empty finder, kept.
    EXPECT_EQ("T(<a>1<b>2)", run(doc, nullptr));
    EXPECT_EQ(0u, gpp().getTagFinder()->getTagCount());
    EXPECT_EQ(1u, gpp().getCursor()->getTag());
    {
        duvtest::CountingAllocator allocator;
        allocator.failAt() = 0;
        EXPECT_EQ("T(<a>1<b>2)", run(doc, nullptr));
    }
    // The default model stands for a missing name.
    models.setDefaultModel("b", DuvEnDocumentFormat_Structured);
    EXPECT_EQ("T(<a>1) /F /A | F(y) T(2)", run(doc, nullptr));
    // With a default model set, the missing name no longer gives the warning about no model that
    // the `Warnings` test expects.
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
}

// A high surrogate must not swallow the unit after it: in `\xD800<title>` that would hide the `<`
// and the field would never start. The last case checks that a proper pair stays together right
// before a tag.
TEST_F(GppParser, LoneSurrogatesAreOneUnit) {
    struct Case {
        std::u16string doc;
        std::string log;
    } cases[] = {
        {u"x\xD800", "T(x\\uD800)"},
        {u"\xDC00", "T(\\uDC00)"},
        {u"\xDC00<title>b</title>", "T(\\uDC00) /F /A | F(title) T(b) /F |"},
        {u"\xD800<title>b</title>", "T(\\uD800) /F /A | F(title) T(b) /F |"},
        {u"<title>b\xD800</title>", "/F /A | F(title) T(b\\uD800) /F |"},
        {u"<title>b</\xD800", "/F /A | F(title) T(b</\\uD800)"},
        {u"<title>b\xDBFF", "/F /A | F(title) T(b\\uDBFF)"},
        {u"\xD83D\xDE00<title>", "T(\\uD83D\\uDE00) /F /A | F(title)"},
    };
    for (const Case& c : cases) {
        const std::string log = runUnits(c.doc, "m");
        EXPECT_EQ(c.log, log) << log;
    }
}

TEST_F(GppParser, ModesWithoutATextLayerDocumentGetNothing) {
    duvtest::Recorder r;
    scanner.reset();
    scanner.convertToUtf16("a<title>b", 9, ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)));
    // The recorder is attached as the text collector, so any piece the parser sent in this mode
    // would appear in the log.
    parser->startDocument(DuvEnParseMode_CollectText, nullptr, &r, nullptr, "m");
    parser->parseDocument(scanner);
    parser->endDocument();
    EXPECT_EQ("", r.log);
}

TEST(TextCursor, TakesTheScannerTextOnce) {
    DuvClDocInputScanner scanner;
    scanner.convertToUtf16("abc", 3, ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)));
    DuvClTextCursor cursor(scanner, 7);
    EXPECT_EQ(7u, cursor.getTag());
    ASSERT_NE(nullptr, cursor.iv_pCurrent);
    EXPECT_EQ(3, cursor.iv_pEnd - cursor.iv_pCurrent);
    // Mark and pending range begin at the current position, which makes the pending range empty.
    for (const DuvTyUTF16Unit* p : {cursor.iv_pMark, cursor.iv_pPendingStart, cursor.iv_pPendingEnd})
        EXPECT_EQ(cursor.iv_pCurrent, p);
    EXPECT_EQ(u'a', *cursor.iv_pCurrent);
    // The text has been handed out: nothing is left to read.
    cursor.attach(scanner);
    EXPECT_EQ(7u, cursor.getTag());
    for (const DuvTyUTF16Unit* p : {cursor.iv_pEnd, cursor.iv_pCurrent, cursor.iv_pMark,
                                    cursor.iv_pPendingStart, cursor.iv_pPendingEnd})
        EXPECT_EQ(nullptr, p);
}

}  // namespace
