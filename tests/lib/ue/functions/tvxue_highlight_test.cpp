// The highlight function of libTVXUE.so, driven as the host drives it, over
// the occurrence positions that the row-range table function returns from a
// real index of XML and plain-text documents: the three renderings, the
// options and their errors, the result's capacity, a highlight information
// that did not come from a search and elements outside the document.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tvxue_highlight.h"
#include "tvxue_search.h"

namespace {

// One element as the library's reader delivered it. It is a copy, so that a test's change works on
// plain fields and the reader's output pointers stay out of the tests.
struct ReadElement {
    int32_t kind;
    uint64_t begin, end, windowBegin, windowEnd;
};
// Empty by default, which leaves the reader's results as they are. The variable is global to the
// process, so a test that sets it must clear it again before other elements are read.
std::function<void(ReadElement&)> perturb;

}  // namespace

// The index library's element reader as the highlight function sees it: the
// library's own, then `perturb` on what it read, so that a test can hand the
// function elements that no consistent highlighter delivers.

extern "C" DuvEnReturnCode duvHighlightElementObtainData(DuvTyIteratorHandle iterator, int32_t window,
                                                         int32_t* kind, uint64_t* begin, uint64_t* end,
                                                         uint64_t* windowBegin, uint64_t* windowEnd) {
    using Reader = DuvEnReturnCode (*)(DuvTyIteratorHandle, int32_t, int32_t*, uint64_t*, uint64_t*,
                                       uint64_t*, uint64_t*);
    // This definition has the library function's own name and takes its place for callers that
    // resolve the symbol dynamically. RTLD_NEXT finds the definition after this one in the search
    // order; a plain call by name would recurse into this function. The static keeps the lookup to
    // one.
    static const auto library = reinterpret_cast<Reader>(::dlsym(RTLD_NEXT, "duvHighlightElementObtainData"));
    const DuvEnReturnCode rc = library(iterator, window, kind, begin, end, windowBegin, windowEnd);
    // After a failed read the outputs are left alone. The second condition matters because calling
    // an empty std::function throws.
    if (rc == DuvEnReturnCode_Success && perturb) {
        // The change is made on the copy and all five values are written back, whether or not the
        // change touched them.
        ReadElement e{*kind, *begin, *end, *windowBegin, *windowEnd};
        perturb(e);
        *kind = e.kind;
        *begin = e.begin;
        *end = e.end;
        *windowBegin = e.windowBegin;
        *windowEnd = e.windowEnd;
    }
    // The library's code goes back unchanged, so the highlight function sees altered elements as a
    // successful read.
    return rc;
}

namespace {

using uetest::Binary;
using uetest::Statement;

// The host's null indicator for a value that is present; -1 stands for NULL throughout these
// tests.
constexpr int16_t kNotNull = 0;
// The hits on apple lie at byte offsets 0, 6 and 12, banana begins at 18 and the text is 24 bytes
// long. Several expectations below are built on these numbers, so a change of this text changes
// them too.
const std::string kDocD1 = "apple apple apple banana";
// Contains no apple, so the searches for apple must return d1 alone.
const std::string kDocD3 = "banana cherry kiwi";
// Plain-text documents: punctuation, a line break, a tab, other cases, and
// characters of more than one byte before the hits.
const std::string kDocT1 = "Plum, pear.\nA plum and\tplum: PLUM!";
// The literal is split after \x9c because a hex escape takes in every hex digit that follows: the
// b and e of "ber" would become part of it.
const std::string kDocT2 =
    "\xc3\x9c"
    "ber die Pflaume \xe2\x80\x93 plum \xe2\x80\x93 gr\xc3\xbcn plum";

std::string xml(const std::string& body) { return "<doc><body>" + body + "</body></doc>"; }

// A LOB argument or result: 32-bit length and bytes.
class Lob {
public:
    // With capacity 0 the object is an argument and its length is that of the bytes. Otherwise it
    // is a result buffer: the length field tells the function how much room there is, 4096 for
    // Lob("", 4096), until the function overwrites it with the result's length. The vector starts
    // as zeros and has a spare byte at its end.
    explicit Lob(const std::string& bytes, size_t capacity = 0)
        : bytes_(sizeof(HostLob) + std::max(bytes.size(), capacity) + 1, 0) {
        get()->length = static_cast<uint32_t>(capacity != 0 ? capacity : bytes.size());
        std::memcpy(get()->data, bytes.data(), bytes.size());
    }
    // The pointer leads into the vector's storage and is good for as long as this Lob lives.
    HostLob* get() { return reinterpret_cast<HostLob*>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_;
};

// The text is filled for a row that is not NULL, while the length is taken over in either case, so
// that a test can check what a refused row left in it.
struct Result {
    std::string text;
    int16_t null = 0;
    uint32_t length = 0;
};

// One statement of highlight rows.
class HighlightStatement {
public:
    // Makes one scalar call as the host does for one row: first call type for the statement's
    // first row, normal for the later ones, with the same scratchpad throughout. An error is
    // therefore carried from row to row inside one object.
    Result row(const std::string& document, const std::string& information, const std::string& options,
               size_t capacity = 4096) {
        Lob doc(document), info(information), out("", capacity);
        Result r;
        // Neither 0 nor -1, so a function that returns without setting the indicator fails both
        // kinds of expectation.
        r.null = 7;
        const int16_t n = kNotNull;
        const HostCallType type = first_ ? HOST_CALL_SCALAR_FIRST : HOST_CALL_SCALAR_NORMAL;
        first_ = false;
        st_.resetState();
        TvxHighlight(doc.get(), info.get(), options.c_str(), out.get(), &n, &n, &n, &r.null, st_.sqlstate,
                     "XDQEXT.TEXTHIGHLIGHT", "TVX4D1", st_.message, st_.scratchpad(), &type, &st_.dbinfo);
        r.length = out.get()->length;
        // Copied by the length the function returned, so a NUL inside the text would not cut it
        // short.
        if (r.null == 0) r.text.assign(out.get()->data, r.length);
        return r;
    }
    // Code and reason of the statement's error before the final call.
    std::pair<int32_t, uint64_t> error() {
        // The error is read from the record the function keeps between calls, not from the
        // SQLSTATE. No record, or a current entry of kind TVX_ERROR_NONE, counts as no error and
        // gives {0, 0}.
        const TvxErrorInfo* e = st_.record()->error;
        if (e == nullptr || e->entries[e->current].kind == TVX_ERROR_NONE) return {0, 0};
        return {e->entries[e->current].errorCode, e->entries[e->current].reason};
    }
    // The statement must have an error record when this is called. An index past the recorded
    // inserts gives a text that matches no expected insert, instead of a read beyond the count.
    std::string insert(int i) {
        const TvxErrorEntry& e = st_.record()->error->entries[st_.record()->error->current];
        if (i >= e.insertCount) return "<none>";
        return std::string(e.insertTexts[i], e.insertLengths[i]);
    }
    // The SQLSTATE the final call sets.
    std::string finish() {
        // The final call carries no row: its arguments are empty and its 16-byte result is not
        // looked at. An error met in an earlier row shows its SQLSTATE here. The tests finish
        // every statement they start, before TearDown compares the host's memory blocks.
        Lob doc(""), info(""), out("", 16);
        int16_t null = 0;
        const int16_t n = kNotNull;
        const HostCallType type = HOST_CALL_SCALAR_FINAL;
        st_.resetState();
        TvxHighlight(doc.get(), info.get(), "", out.get(), &n, &n, &n, &null, st_.sqlstate,
                     "XDQEXT.TEXTHIGHLIGHT", "TVX4D1", st_.message, st_.scratchpad(), &type, &st_.dbinfo);
        return st_.state();
    }

private:
    // Holds what must survive between the calls of one statement, the scratchpad above all, so a
    // new statement needs a new HighlightStatement.
    Statement st_;
    bool first_ = true;
};

// The index is built once for the suite and shared by its tests, which read it and do not change
// it. What a test does change, the reader hook and the test server's answers, it sets back itself.
class Highlight : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new uetest::SearchWorld({{"d1", kDocD1},
                                         {"d3", kDocD3},
                                         {"t1", kDocT1, DuvEnDocumentFormat_Text},
                                         {"t2", kDocT2, DuvEnDocumentFormat_Text}});
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(world->ok());
        // Taken after the suite's index exists, so blocks that belong to the index do not count
        // against the test.
        blocksBefore = hostMemBlocksInUse();
    }
    void TearDown() override { EXPECT_EQ(hostMemBlocksInUse(), blocksBefore) << "host blocks left"; }

    // The occurrence positions of each matching key, from the row-range
    // table function.
    static std::map<std::string, std::string> positions(const std::string& argument) {
        // Runs a whole table function statement, from first call to final, with three fetches.
        // That is enough for the searches here, which match two documents at most; a search with
        // more than three matches would lose the rest.
        Binary props(world->props());
        Statement st;
        // Requests result columns 1 and 7, counted in the order of the output arguments below: the
        // key and the positions.
        st.columns({1, 7});
        std::map<std::string, std::string> out;
        const int32_t zero = 0;
        // The fifth, sixth and ninth arguments are passed as NULL through this indicator, although
        // their pointers lead to valid buffers.
        const int16_t n = kNotNull, null = -1;
        for (HostCallType type :
             {HOST_CALL_TABLE_FIRST, HOST_CALL_TABLE_OPEN, HOST_CALL_TABLE_FETCH, HOST_CALL_TABLE_FETCH,
              HOST_CALL_TABLE_FETCH, HOST_CALL_TABLE_CLOSE, HOST_CALL_TABLE_FINAL}) {
            // Buffers and indicators are new for every call, so a fetch that returns no row cannot
            // pass off the previous row's values as its own.
            Binary p(""), k(""), keyOut("", 300);
            std::vector<unsigned char> lob(sizeof(HostLob) + 32768, 0);
            HostLob* pos = reinterpret_cast<HostLob*>(lob.data());
            // On input this is the room for the positions; the function replaces it with their
            // real length.
            pos->length = 32768;
            int32_t match = 0, count = 0, total = 0;
            double score = 0;
            char wordCount[64] = {0};
            int16_t keyNull = -1, o = 0, posNull = -1;
            st.resetState();
            TvxTextSearch_BE1(uetest::kIndexName, "", props.get(), argument.c_str(), p.get(), k.get(), &zero,
                              &zero, &zero, keyOut.get(), &match, &count, &score, &total, wordCount, pos, &n,
                              &n, &n, &n, &null, &null, &n, &n, &null, &keyNull, &o, &o, &o, &o, &o, &posNull,
                              st.sqlstate, "XDQEXT.TEXTSEARCHROWS", "TVXBE1", st.message, st.scratchpad(),
                              &type, &st.dbinfo);
            // A fetch past the last row does not end with 00000 and adds nothing to the map.
            if (type == HOST_CALL_TABLE_FETCH && st.state() == "00000" && posNull == 0)
                out[keyOut.str()] = std::string(pos->data, pos->length);
        }
        return out;
    }

    static uetest::SearchWorld* world;
    int64_t blocksBefore = 0;
};
uetest::SearchWorld* Highlight::world = nullptr;

// Expected SQLSTATEs come from the product's own mapping of the code. The tests that use this
// check that the right error reaches the host, not which SQLSTATE the mapping assigns to it.
std::string sqlstateOf(int32_t code) {
    TvxError e;
    e.setTvxError(code, 1, 1);
    char s[HOST_SQLSTATE_SIZE];
    TvxErrorMapToSQLSTATE(&e.ivErrorInfo, s, sizeof s);
    return s;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The blank at the end lets a test append further options directly.
const std::string kTags = "TAGS=(\"<b>\",\"</b>\") ";

TEST_F(Highlight, RendersTheHitsOfTheRow) {
    const auto apple = positions("\"apple\"");
    // The phrase occurs twice, at bytes 0 to 11 and 6 to 17, and the two occurrences share the
    // middle word. They must come out as one tagged range from 0 to 17.
    const auto phrase = positions("\"apple apple\"");
    ASSERT_EQ(apple.size(), 1u);
    ASSERT_EQ(phrase.size(), 1u);
    struct Case {
        const std::string* info;
        std::string document, options, expected;
    };
    const std::string tagged = "<b>apple</b> <b>apple</b> <b>apple</b> banana";
    // The same positions serve the bare text and its XML form. Without TAGS the document comes
    // back as it is. Option names may be in lower case with blanks around the signs, and a format
    // may be shortened. Asking for 9 windows gives the three there are. In the last window case
    // the second window starts with the blank at byte 11; together with the blank that ends the
    // separator this makes two blanks before the tag.
    const std::vector<Case> cases = {
        {&apple.at("d1"), kDocD1, "", kDocD1},
        {&apple.at("d1"), xml(kDocD1), "", xml(kDocD1)},
        {&apple.at("d1"), kDocD1, kTags, tagged},
        {&apple.at("d1"), kDocD1, "tags = ( \"<b>\" , \"</b>\" ) format=\"te\"", tagged},
        {&apple.at("d1"), xml(kDocD1), kTags + "FORMAT=\"XML\"", xml(tagged)},
        {&apple.at("d1"), xml(kDocD1), kTags + "FORMAT=\"x\"", xml(tagged)},
        {&apple.at("d1"), xml(kDocD1), kTags + "FORMAT=\"XML\" SECTIONS=(\"body\")", xml(tagged)},
        // Overlapping hits of a phrase are one range.
        {&phrase.at("d1"), kDocD1, kTags, "<b>apple apple apple</b> banana"},
        // Hits only.
        {&apple.at("d1"), kDocD1, kTags + "WINDOW_NUMBER=2", "<b>apple</b> ... <b>apple</b>"},
        {&apple.at("d1"), kDocD1, kTags + "WINDOW_NUMBER=9 WINDOW_SEPARATOR=\"|\"",
         "<b>apple</b>|<b>apple</b>|<b>apple</b>"},
        // Windows around the hits, as the highlighter bounds them.
        {&apple.at("d1"), kDocD1, kTags + "WINDOW_NUMBER=1 WINDOW_SIZE=4", "<b>apple</b> <b>apple</b>"},
        {&apple.at("d1"), kDocD1, kTags + "WINDOW_NUMBER=2 WINDOW_SIZE=4",
         "<b>apple</b> <b>apple</b> ...  <b>apple</b> banana"},
        // An empty text is its own highlighted text, in every mode.
        {&apple.at("d1"), "", kTags, ""},
        {&apple.at("d1"), "", kTags + "WINDOW_NUMBER=2", ""},
        {&apple.at("d1"), "", kTags + "FORMAT=\"XML\" WINDOW_NUMBER=1 WINDOW_SIZE=4", ""},
    };
    // Each case has its own statement, because an error would otherwise turn the rows of later
    // cases into NULL.
    for (const Case& c : cases) {
        HighlightStatement st;
        const Result r = st.row(c.document, *c.info, c.options);
        EXPECT_EQ(r.null, kNotNull) << c.options << " " << st.error().first << "/" << st.error().second;
        EXPECT_EQ(r.text, c.expected) << c.options;
        EXPECT_EQ(st.finish(), "00000") << c.options;
    }
}

// A plain-text index: every occurrence tagged with the document's own
// punctuation, line break, tab and case around it, byte offsets behind
// characters of several bytes, hits only and windows that keep whole
// characters.
TEST_F(Highlight, RendersPlainTextDocuments) {
    // Both plain-text documents must match, and the German Pflaume in t2 must not be tagged.
    const auto plum = positions("\"plum\"");
    ASSERT_EQ(plum.size(), 2u);
    // The document is held by reference, which works because the texts are constants of the whole
    // file.
    struct Case {
        const char* key;
        const std::string& document;
        std::string options, expected;
    };
    // In t2 the first plum starts at byte 22 but at character 19, since the Ü takes two bytes and
    // the dash three; offsets counted in characters would put the tag too early. In the windows of
    // t1 the line break at byte 11 falls between the first two windows and appears in neither,
    // while the third starts with the tab and holds two hits.
    const std::vector<Case> cases = {
        {"t1", kDocT1, kTags, "<b>Plum</b>, pear.\nA <b>plum</b> and\t<b>plum</b>: <b>PLUM</b>!"},
        {"t1", kDocT1, kTags + "FORMAT=\"T\" WINDOW_NUMBER=2", "<b>Plum</b> ... <b>plum</b>"},
        {"t1", kDocT1, kTags + "WINDOW_NUMBER=3 WINDOW_SIZE=4",
         "<b>Plum</b>, pear. ... A <b>plum</b> and ... \t<b>plum</b>: <b>PLUM</b>!"},
        {"t2", kDocT2, kTags,
         "\xc3\x9c"
         "ber die Pflaume \xe2\x80\x93 <b>plum</b> \xe2\x80\x93 gr\xc3\xbcn <b>plum</b>"},
        {"t2", kDocT2, kTags + "WINDOW_NUMBER=1 WINDOW_SIZE=6",
         "Pflaume \xe2\x80\x93 <b>plum</b> \xe2\x80\x93 gr\xc3\xbcn"},
    };
    for (const Case& c : cases) {
        HighlightStatement st;
        const Result r = st.row(c.document, plum.at(c.key), c.options);
        EXPECT_EQ(r.null, kNotNull) << c.key << " " << c.options << " " << st.error().first << "/"
                                    << st.error().second;
        EXPECT_EQ(r.text, c.expected) << c.key << " " << c.options;
        EXPECT_EQ(st.finish(), "00000") << c.key << " " << c.options;
    }
}

// Covers the options' syntax, values and names. Each error leaves the row NULL, names the
// offending text in its first insert and reaches the host as an SQLSTATE at the final call.
TEST_F(Highlight, OptionErrorsLeaveTheRowNull) {
    const auto apple = positions("\"apple\"");
    ASSERT_EQ(apple.size(), 1u);
    struct Case {
        std::string options;
        int32_t code;
        uint64_t reason;
        std::string insert;
    };
    // A valid option followed by blanks, 4115 bytes in all, so that nothing but the length can be
    // the cause of the refusal.
    const std::string longText = "WINDOW_NUMBER=1" + std::string(4100, ' ');
    // Long texts are cut to 96 characters in the insert, counted as characters and not bytes: 100
    // times é, 200 bytes, is reported as 96 times é, 192 bytes. The model name of 33 letters is
    // below that and appears whole.
    const std::vector<Case> cases = {
        {"TAGS=(\"a\")", 452, 1, "TAGS"},
        {"TAGS=(\"a\",\"b\",\"c\")", 452, 5, "TAGS"},
        {"WINDOW_NUMBER=-1", 452, 3, "WINDOW_NUMBER"},
        {"WINDOW_NUMBER 2", 452, 1, "WINDOW_NUMBER"},
        {"TAGS=\"a\"", 452, 2, "TAGS"},
        {"TAGS=(\"a", 452, 4, "TAGS"},
        {"TAGS=(\"a\" \"b\")", 452, 6, "TAGS"},
        {"WINDOW_SEPARATOR=x", 452, 3, "WINDOW_SEPARATOR"},
        // The word inside a separator is taken for the option name.
        {"WINDOW_SEPARATOR=\" tags \" " + kTags, 452, 1, "TAGS"},
        {"FORMAT=\"HTML\"", 451, 2, "HTML"},
        {"FORMAT=\"TEXT\" MODEL_NAME=\"m\"", 148, 2, "TEXT"},
        {"FORMAT=\"XML\" MODEL_NAME=\"" + std::string(33, 'm') + "\"", 262, 3, std::string(33, 'm')},
        {"FORMAT=\"XML\" MODEL_NAME=\"" + repeat("\xc3\xa9", 100) + "\"", 262, 3, repeat("\xc3\xa9", 96)},
        {"FORMAT=\"XML\" SECTIONS=(\"nosuch\")", 7, 7, "nosuch"},
        {longText, 262, 4, longText.substr(0, 96)},
    };
    for (const Case& c : cases) {
        HighlightStatement st;
        // Options that ask for XML get an XML document, so that the expected error stems from the
        // options and not from a document in the wrong format.
        const std::string document = c.options.find("XML") != std::string::npos ? xml(kDocD1) : kDocD1;
        const Result r = st.row(document, apple.at("d1"), c.options);
        EXPECT_EQ(r.null, -1) << c.options;
        EXPECT_EQ(st.error(), std::make_pair(c.code, c.reason)) << c.options;
        EXPECT_EQ(st.insert(0), c.insert) << c.options;
        EXPECT_EQ(st.finish(), sqlstateOf(c.code)) << c.options;
    }
}

TEST_F(Highlight, AResultThatDoesNotFitEndsTheStatement) {
    const auto apple = positions("\"apple\"");
    ASSERT_EQ(apple.size(), 1u);
    // 45 bytes: three tagged words of 12, three blanks and the 6 of banana.
    const std::string tagged = "<b>apple</b> <b>apple</b> <b>apple</b> banana";
    {
        // The text and its NUL fit exactly.
        HighlightStatement st;
        // A capacity of 46 is the smallest that succeeds, because the terminating NUL needs room
        // as well.
        const Result r = st.row(kDocD1, apple.at("d1"), kTags, tagged.size() + 1);
        EXPECT_EQ(r.null, kNotNull);
        EXPECT_EQ(r.text, tagged);
        EXPECT_EQ(st.finish(), "00000");
    }
    // With 45 bytes both renderings fail by a narrow margin. The full text lacks room for its NUL,
    // and the hits-only text, three tagged words and two separators of 5, has 46 bytes itself.
    for (const std::string& options : {kTags, kTags + "WINDOW_NUMBER=3"}) {
        HighlightStatement st;
        const Result r = st.row(kDocD1, apple.at("d1"), options, tagged.size());
        EXPECT_EQ(r.null, -1) << options;
        EXPECT_EQ(r.length, 0u) << options;
        EXPECT_EQ(st.error(), std::make_pair(453, uint64_t{1})) << options;
        // This row has 4096 bytes and would fit, but the statement already has its error, so it
        // stays NULL.
        const Result later = st.row(kDocD1, apple.at("d1"), kTags);
        EXPECT_EQ(later.null, -1) << options;
        EXPECT_EQ(st.finish(), sqlstateOf(453)) << options;
    }
}

TEST_F(Highlight, ForgedHighlightInformationIsRefused) {
    const auto apple = positions("\"apple\"");
    ASSERT_EQ(apple.size(), 1u);
    const std::string real = apple.at("d1");
    // Pins the layout that the offsets below rely on: a header of 392 bytes, then 16 bytes for
    // each of the three occurrences, 440 in all.
    ASSERT_EQ(real.size(), 392u + 3 * 16u);
    // Overwrites bytes in place and keeps the total length, so a case fails for the altered field
    // and not for a wrong size.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = real;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::string minusOne("\xff\xff\xff\xff", 4);
    // The count occupies bytes 388 to 391, the name 0 to 128 and the directory starts at 129.
    // Cutting 16 bytes leaves two entries under a count of three; 391 bytes end inside the count;
    // 129 letters fill the name field without a NUL. The directory texts are given with explicit
    // lengths so that their NUL is copied too.
    const std::vector<std::pair<const char*, std::string>> forged = {
        {"entries cut", real.substr(0, real.size() - 16)},
        {"no count", real.substr(0, 391)},
        {"negative count", with(388, minusOne)},
        {"name without its NUL", with(0, std::string(129, 'A'))},
        {"relative directory", with(129, std::string("idx/NODE0000\0", 13))},
        {"climbing directory", with(129, std::string("/tmp/../etc\0", 12))},
    };
    for (const auto& [what, info] : forged) {
        HighlightStatement st;
        EXPECT_EQ(st.row(kDocD1, info, kTags).null, -1) << what;
        EXPECT_EQ(st.error(), std::make_pair(103, uint64_t{13})) << what;
        EXPECT_EQ(st.finish(), sqlstateOf(103)) << what;
    }

    // Occurrences without words are skipped; none left is NULL, no error.
    std::string wordless = real;
    // Clears the two bytes at offset 8 of each entry, which are bytes 400, 416 and 432 of the
    // information.
    for (size_t i = 0; i < 3; ++i) wordless.replace(392 + 16 * i + 8, 2, std::string(2, '\0'));
    HighlightStatement st;
    EXPECT_EQ(st.row(kDocD1, wordless, kTags).null, -1);
    EXPECT_EQ(st.error().first, 0);
    EXPECT_EQ(st.finish(), "00000");
}

// Elements outside the document never come from a consistent highlighter:
// positions of a longer document with a shorter text are the library's own
// refusal (reason 10 of the processing); elements that lie outside the text
// all the same (the library's reader perturbed) are 103, reason 14, and an
// element that ends exactly at the document's end is rendered.
TEST_F(Highlight, ElementsOutsideTheDocumentAreRefused) {
    const auto apple = positions("\"apple\"");
    ASSERT_EQ(apple.size(), 1u);
    {
        HighlightStatement st;
        // The text has 5 bytes, while the positions belong to the 24 bytes of d1.
        EXPECT_EQ(st.row("apple", apple.at("d1"), kTags).null, -1);
        EXPECT_EQ(st.error(), std::make_pair(101, uint64_t{10}));
        EXPECT_EQ(st.finish(), sqlstateOf(101));
    }

    const uint64_t length = kDocD1.size();
    struct Case {
        const char* what;
        std::string options;
        std::function<void(ReadElement&)> change;
        std::string expected;  // empty: refused
    };
    // The document has 24 bytes, so an end of 25 is refused and an end of 24 accepted. The hit
    // past the document is empty, from 33 to 33: its begin and end are in order and it is its
    // place that must be caught. The inverted window takes the larger of the two ends, so its
    // begin lies behind both.
    const std::vector<Case> cases = {
        {"end past the document", kTags, [&](ReadElement& e) { e.end = length + 1; }, ""},
        {"begin after end", kTags, [](ReadElement& e) { e.begin = e.end + 1; }, ""},
        {"hit past the document", kTags + "WINDOW_NUMBER=3",
         [&](ReadElement& e) { e.begin = e.end = length + 9; }, ""},
        {"window end past the document", kTags + "WINDOW_NUMBER=3 WINDOW_SIZE=4",
         [&](ReadElement& e) { e.windowEnd = length + 1; }, ""},
        {"window begin after its end", kTags + "WINDOW_NUMBER=3 WINDOW_SIZE=4",
         [](ReadElement& e) { e.windowBegin = std::max(e.windowEnd, e.end) + 1; }, ""},
        {"end at the document's end", kTags,
         [&](ReadElement& e) {
             // Changes the third hit alone, from 12 to 17 into 12 to 24, which draws banana into
             // its tags.
             if (e.begin == 12) e.end = length;
         },
         "<b>apple</b> <b>apple</b> <b>apple banana</b>"},
    };
    for (const Case& c : cases) {
        HighlightStatement st;
        // Set for this one row and cleared before anything else runs, so neither the final call
        // nor a later test reads altered elements.
        perturb = c.change;
        const Result r = st.row(kDocD1, apple.at("d1"), c.options);
        perturb = nullptr;
        if (c.expected.empty()) {
            EXPECT_EQ(r.null, -1) << c.what;
            EXPECT_EQ(st.error(), std::make_pair(103, uint64_t{14})) << c.what;
            EXPECT_EQ(st.finish(), sqlstateOf(103)) << c.what;
        } else {
            EXPECT_EQ(r.null, kNotNull) << c.what;
            EXPECT_EQ(r.text, c.expected) << c.what;
            EXPECT_EQ(st.finish(), "00000") << c.what;
        }
    }
}

// The highlight opens the index its information names only for a caller
// the host lets read it, in the directories the information names; the
// refusal (42501) and a cancel (360) reach the host at the final call, and
// the rows after them are NULL.
TEST_F(Highlight, TheHostsAuthorityAndCancelHoldForItsIndex) {
    const auto apple = positions("\"apple\"");
    ASSERT_EQ(apple.size(), 1u);
    // The test server is shared by the whole process, hence the reset before each case and after
    // the last.
    uetest::TestServer& server = uetest::TestServer::get();
    // The two bound answers show what is compared: another index directory is refused with 143,
    // while the right index directory passes although the work directory is a different one.
    const struct {
        const char* name;
        HostTextIndexAccess answer;
        int32_t cancelAt;
        int32_t code;
        std::string state;
    } cases[] = {
        {"refused", uetest::TestServer::made(HOST_ACCESS_REFUSED, "", ""), 0, 143, "42501"},
        {"other directories", uetest::TestServer::made(HOST_ACCESS_BOUND, "/elsewhere", world->workBase()), 0,
         143, "42501"},
        {"its own directories", uetest::TestServer::made(HOST_ACCESS_BOUND, world->indexBase(), "/any"), 0, 0,
         "00000"},
        {"cancelled", uetest::TestServer::made(HOST_ACCESS_ANY, "", ""), 1, 360, sqlstateOf(360)},
        {"drop not ended", uetest::TestServer::made(HOST_ACCESS_DROP_BEGUN, "", ""), 0, 313, sqlstateOf(313)},
    };
    for (const auto& c : cases) {
        server.reset();
        server.answer = c.answer;
        server.cancelAt = c.cancelAt;
        HighlightStatement st;
        const Result r = st.row(kDocD1, apple.at("d1"), kTags);
        EXPECT_EQ(st.error().first, c.code) << c.name;
        EXPECT_EQ(r.null, c.code == 0 ? kNotNull : -1) << c.name;
        // A second row in the same statement: NULL after a refusal or a cancel, and rendered again
        // where the first one was.
        EXPECT_EQ(st.row(kDocD1, apple.at("d1"), kTags).null, c.code == 0 ? kNotNull : -1) << c.name;
        EXPECT_EQ(st.finish(), c.state) << c.name;
    }
    // Without this the last case's answer, a drop that has begun, would meet whatever test runs
    // next.
    server.reset();
}

}  // namespace
