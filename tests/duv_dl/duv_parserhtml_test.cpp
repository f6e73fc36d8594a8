// The HTML parser through the real scanner and a model collection: tags
// and their actions, block tags, entities, meta statements, the
// overlong buffers, the warnings and the charset.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "duv_htmlentities.h"
#include "duv_parserhtml.h"
#include "tests/duv_common/duv_test_support.h"
#include "tests/duv_dl/duv_parser_test_support.h"

namespace {

// Runs small HTML documents through the parser and compares its events, warnings, detected charset
// and trace records with expected values. Most tests use the fixture's `run`, with or without this
// model; without a model the parser applies built-in rules to tags such as `h1` and `del`. The
// model maps `h2` to a field, `title` to an attribute and the `author` meta statement to a field,
// and the tests rely on it having no entry for `h1`.
const std::string kModel =
    "<HTMLModel>"
    "<HTMLFieldDefinition name=\"head1\" tag=\"h2\"/>"
    "<HTMLAttributeDefinition name=\"ttl\" tag=\"title\" type=\"STRING\"/>"
    "<HTMLFieldDefinition name=\"who\" tag=\"meta\" meta-qualifier=\"author\"/>"
    "</HTMLModel>";

// One parser and one error info serve all documents of a test. `run` clears the error info first,
// so what a test reads afterwards belongs to the last document only.
class HtmlParser : public duvtest::ParserFixture {
protected:
    HtmlParser() : ParserFixture(DuvEnDocumentFormat_Html, {{"web", kModel}}) {}
    std::string run(const std::string& doc, const char* model = nullptr) {
        duvtest::Recorder r;
        info.clearForCall();
        info.setContext(nullptr);
        duvtest::runDocument(*parser, scanner, DuvEnParseMode_Index, r, doc, model);
        return r.log;
    }
};

// The recorder writes `|` for both `flushText` and `addBlank`, so the logs don't tell the two
// apart. An inline tag such as `<b>` merely splits the text, while `<br>` or `<td>` adds a
// boundary and `<p>` also sets segment 1.
TEST_F(HtmlParser, TagsWithoutModel) {
    // Fields don't nest. A starting `<p>` ends the open `h1` field, an ending `</p>` does not, and
    // `</h3>` closes the field that `<a>` opened. When `<del>` starts inside `<h1>` it takes the
    // place of that field, so the later `</h1>` gives a boundary but no second `/F`. The `x` in
    // `F(,x)` is the flag that is set on the nameless field of deleted text.
    struct Case {
        std::string doc;
        std::string log;
    } cases[] = {
        {"bold<b>face</b>", "T(bold) T(face)"},
        {"bold<spacer>face", "T(bold) | T(face)"},
        {"a<br>b", "T(a) | T(b)"},
        {"<td>x</td><td>y</td>", "| T(x) | | T(y) |"},
        {"<section>x</section>y", "| T(x) | T(y)"},
        {"<p>x</p>", "S(1) | T(x) S(1) |"},
        {"<h1>Title</h1>", "| F(h1) T(Title) | /F"},
        {"<H1 class=x>T</H1 >", "| F(h1) T(T) | /F"},
        {"<h1>a<p>b</p>", "| F(h1) T(a) /F S(1) | T(b) S(1) |"},
        {"<h1>a</p>b", "| F(h1) T(a) S(1) | T(b)"},
        {"<a>x</h3>", "| F(a) T(x) | /F"},
        {"<del>old</del>", "| F(,x) T(old) | /F"},
        {"<h1>a<del>b</del>c</h1>d", "| F(h1) T(a) | F(,x) T(b) | /F T(c) | T(d)"},
        {"<script>x=1;</script>", "T(x=1;)"},
        {"<!-- note -->", ""},
        {"<!-- a > b -->", "T( b -->)"},
        {"<>", "T(<>)"},
        {"</>", ""},
        {"<Meta name=x content=y>", ""},
        {"<meta\tname=x content=y>", ""},
        {"a<unknown>b", "T(a) T(b)"},
        {"x<", "T(x)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.log, run(c.doc)) << c.doc;
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
}

// An entity candidate may hold 17 units including `&` and `;`. `&abcdefghijklmno;` just fits, so
// it is looked up and draws the warning. With one more letter the 17 units before the `;` become
// text without any lookup, hence no warning, and the unit that did not fit follows as a piece of
// its own.
TEST_F(HtmlParser, Entities) {
    // Numeric references resolve only to valid characters. 128512 becomes the pair D83D DE00,
    // while 0, the surrogate 55357, 1114112 (one past the last code point) and a number too large
    // for 32 bits stay as written, without a warning. Names are case-sensitive: `&amp;` is known,
    // `&AMP;` is not.
    struct Case {
        std::string doc;
        std::string log;
        DuvEnReasonCode reason;
    } cases[] = {
        {"&amp;", "T(&)", DuvEnReasonCode_Success},
        {"&AElig;&zwnj;&euro;", "T(\\u00C6) T(\\u200C) T(\\u20AC)", DuvEnReasonCode_Success},
        {"&AMP;", "T(&AMP;)", DuvEnReasonCode_Htmlparser_undefined_entity},
        {"&apos;", "T(&apos;)", DuvEnReasonCode_Htmlparser_undefined_entity},
        {"&#65;", "T(A)", DuvEnReasonCode_Success},
        {"&#0;&#;", "T(&#0;) T(&#;)", DuvEnReasonCode_Success},
        {"&#x41;", "T(&#x41;)", DuvEnReasonCode_Htmlparser_undefined_entity},
        {"&#128512;", "T(\\uD83D\\uDE00)", DuvEnReasonCode_Success},
        {"&#55357;&#1114112;&#99999999999999;", "T(&#55357;) T(&#1114112;) T(&#99999999999999;)",
         DuvEnReasonCode_Success},
        {"&nbsp text <b> xyz more", "T(&nbsp text <b> xy) T(z) T( more)", DuvEnReasonCode_Success},
        {"&nbsp text", "", DuvEnReasonCode_Success},
        {"&abcdefghijklmno;", "T(&abcdefghijklmno;)", DuvEnReasonCode_Htmlparser_undefined_entity},
        {"&abcdefghijklmnop;", "T(&abcdefghijklmnop) T(;)", DuvEnReasonCode_Success},
        {"a\xF0\x9F\x98\x80<b>", "T(a\\uD83D\\uDE00)", DuvEnReasonCode_Success},
        {"&\xF0\x9F\x98\x80;", "T(&) T(\\uD83D\\uDE00) T(;)", DuvEnReasonCode_Success},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.log, run(c.doc)) << c.doc;
        if (c.reason == DuvEnReasonCode_Success)
            EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode()) << c.doc;
        else {
            EXPECT_EQ(c.reason, info.getReasonCode()) << c.doc;
            EXPECT_EQ(DuvEnReturnCode_Warning, info.getReturnCode());
            EXPECT_NE(std::string::npos, std::string(info.getContext()).find("Entity")) << info.getContext();
        }
    }
}

TEST_F(HtmlParser, TableHoldsHtml4Entities) {
    // References are stored with `&` and `;`. Uppercase letters sort before lowercase ones in
    // UTF-16, which is why this entry comes first.
    EXPECT_EQ(u"&AElig;",
              std::u16string(reinterpret_cast<const char16_t*>(duvHtmlEntityTable[0].awcReference)));
    for (int i = 1; i < DUV_HTML_ENTITY_COUNT; ++i) {
        const std::u16string prev(reinterpret_cast<const char16_t*>(duvHtmlEntityTable[i - 1].awcReference));
        const std::u16string here(reinterpret_cast<const char16_t*>(duvHtmlEntityTable[i].awcReference));
        // The strict comparison demands ascending order and rules out duplicates too, so a new
        // entity has to go in at its sorted place.
        EXPECT_LT(prev, here) << i;
    }
}

// Without a model both name and content become text, and `&amp;` in the content stays unresolved.
// With a model the content is resolved and put into the field whose qualifier matches; if none
// matches, the content alone is sent as text. A statement inside an open field closes that field,
// as `/F` before `T(c)` shows. A name of 1025 characters draws a warning, yet its content is kept.
TEST_F(HtmlParser, MetaStatements) {
    struct Case {
        std::string doc;
        const char* model;
        std::string log;
        DuvEnReasonCode reason;
    } cases[] = {
        {"<meta charset='utf-8'>", nullptr, "", DuvEnReasonCode_Htmlparser_invalid_meta_statement},
        {"<meta >", nullptr, "", DuvEnReasonCode_Htmlparser_invalid_meta_statement},
        {"<meta name='author' content='A &amp; B'>", nullptr, "T(author) | T(A &amp; B) |",
         DuvEnReasonCode_Success},
        {"<META name=author content=Z>", nullptr, "T(author) | T(Z) |", DuvEnReasonCode_Success},
        {"<meta name=\"author\" content='A &amp; B'>", "web", "F(who) T(A ) T(&) T( B) | /F",
         DuvEnReasonCode_Success},
        {"<meta name='other' content='x'>", "web", "T(x) |", DuvEnReasonCode_Success},
        {"<meta name='author' content='&abcdefghijklmnop; z'>", "web",
         "F(who) T(&abcdefghijklmnop) T(; z) | /F", DuvEnReasonCode_Success},
        {"<h2>a<meta name=other content=b>c", "web", "| F(head1) T(a) T(b) | /F T(c)",
         DuvEnReasonCode_Success},
        {"<title>t</title><h1>x</h1>", "web", "| A(ttl,100000) T(t) | /A | T(x) |", DuvEnReasonCode_Success},
        {"<meta name='" + std::string(1025, 'n') + "' content=c>", "web", "T(c) |",
         DuvEnReasonCode_Docmodel_tag_too_long},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.log, run(c.doc, c.model)) << c.doc;
        if (c.reason == DuvEnReasonCode_Success)
            EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode()) << c.doc;
        else
            EXPECT_EQ(c.reason, info.getReasonCode()) << c.doc;
    }
    // An unknown model name raises an exception, unlike a null name, which selects the built-in
    // rules.
    EXPECT_THROW(run("<p>", "nosuchmodel"), DuvClException);
}

TEST_F(HtmlParser, OverlongBuffersBecomeText) {
    // The length counts the brackets: `<b ` is 3 units, plus 1021 and the closing `>` makes 1025,
    // the longest tag here that is still recognized. With 1026 the first 1025 units come out as
    // text, then the `>` by itself.
    const std::string tag1025 = "<b " + std::string(1021, 'x') + ">";
    const std::string tag1026 = "<b " + std::string(1022, 'x') + ">";
    EXPECT_EQ("T(a) T(b)", run("a" + tag1025 + "b"));
    EXPECT_EQ("T(a) T(" + tag1026.substr(0, 1025) + ") T(>) T(b)", run("a" + tag1026 + "b"));
    // `name=n content=` takes 15 units, so a statement body of 2047 leaves 2032 for the content,
    // all of which arrives.
    const std::string meta2047 = "<meta name=n content=" + std::string(2047 - 15, 'c') + ">";
    EXPECT_EQ("T(n) | T(" + std::string(2032, 'c') + ") |", run(meta2047));
    const std::string body2049 = "name=n content=" + std::string(2049 - 15, 'c');
    // A body of 2049 units is one too many for the 2048 that are held: `<meta` goes out first as
    // text, then the 2048 units, then the last `c`, then `>`.
    EXPECT_EQ("T(<meta) | T(" + body2049.substr(0, 2048) + ") T(c) T(>)", run("<meta " + body2049 + ">"));
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
}

TEST_F(HtmlParser, WarningThresholdRaises) {
    // At a threshold of 1 the first warning, here the undefined entity, already becomes an
    // exception.
    info.setWarningThreshold(1);
    EXPECT_THROW(run("&bogus;"), DuvClException);
}

// A charset is taken from the meta statement only in the exact form of the first two cases. The
// next four also name `iso-8859-2`, but written differently, and get 819 from the base rule for
// ASCII bytes. The last two show that rule deciding without any meta statement.
TEST_F(HtmlParser, Charset) {
    struct Case {
        std::string bytes;
        DuvTyCCSID ccsid;
    } cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">", 912},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-7\">", 813},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">", 819},
        {"<meta http-equiv='Content-Type' content='text/html; charset=iso-8859-2'>", 819},
        {"<meta content=\"text/html; charset=iso-8859-2\" />", 819},
        {"<meta a=b><meta content=\"charset=iso-8859-2\">", 819},
        {"\xC1\xC1\xC1", 500},
        {"\xEF\xBB\xBFx", 1208},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a result that was never set would fail.
        DuvTyCCSID ccsid = 0;
        parser->detectEncoding(c.bytes.data(), c.bytes.size(), ccsid);
        EXPECT_EQ(c.ccsid, ccsid) << c.bytes;
    }
}

}  // namespace

namespace {

// While tracing is on every step of a tag or an entity reference leaves one
// text record of the parser, naming the tag it concerns.
TEST_F(HtmlParser, StepsAreTraced) {
    duvtest::TraceRecorder trace;
    // Each part of the document triggers one kind of step: a field tag, an unknown tag, a blank, a
    // paragraph, then a named, a numeric and a malformed reference. `&#6x;` is not a number and
    // stays text.
    EXPECT_EQ("| F(h1) T(a) | /F T(b) | T(c) S(1) | T(&) T( ) T(A) T( ) T(&#6x;)",
              run("<h1>a</h1><Zz>b<br>c<p>&amp; &#65; &#6x;"));
    std::vector<std::string> steps;
    // Other components may write records as well; only those labelled with the parser are
    // collected, and each must come from its own sources.
    for (const duvtest::TraceRecord& r : trace.records)
        if (r.label == "DuvClParserHtml") {
            steps.push_back(r.data);
            EXPECT_EQ(0u, r.location.rfind("duv_dl/duv_parserhtml", 0)) << r.location;
        }
    // The comparison covers order and number, so adding, moving or rewording a trace step in the
    // parser means changing this list. The attempt to end a field is recorded even when none is
    // open, as for the first `h1`. Unknown tags keep their spelling, `Zz`.
    const std::vector<std::string> want = {"Looking up tag action",
                                           "Tried to end field due to tag h1",
                                           "field start/end tag h1",
                                           "starting field (using default model) h1",
                                           "Looking up tag action",
                                           "field start/end tag h1",
                                           "Looking up tag action",
                                           "unknown tag, ignored Zz",
                                           "Looking up tag action",
                                           "Replaced by whitespace: br",
                                           "Looking up tag action",
                                           "Tried to end field due to tag p",
                                           "Replaced by paragraph end: p",
                                           "Adding entity to text layer",
                                           "Saving entity",
                                           "Entity not recognized, saving as string"};
    EXPECT_EQ(want, steps);

    // Drops the records of the first run, so that the search below sees only the run with a model.
    trace.records.clear();
    run("<h2>x</h2>", "web");
    bool modelField = false;
    for (const duvtest::TraceRecord& r : trace.records)
        modelField |= r.data == "starting field (acc. to model) h2";
    // One matching record is enough. The wording differs from the built-in case above, which tells
    // where the field definition came from.
    EXPECT_TRUE(modelField);
}

}  // namespace
