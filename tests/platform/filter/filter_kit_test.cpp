// The document-filter kit through its entry points: the element streams of
// PDF, OpenDocument, Office Open XML and text documents, the result codes,
// options and the hand-out in runs.
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_kit.h"
#include "tests/platform/filter/filter_fixtures.h"

extern "C" {
// The tests drive the kit through its C calls in their required order: open a document over
// callbacks, set options, open its content, read first and then next until DAERR_EOF, and close
// content before document. Input supplies a string through the callbacks, and read() flattens the
// returned elements into one line of text, so a test is mostly a document beside its expected
// line. Failures come back in Stream.result, which lets the same helper serve both good and
// damaged input. The last tests leave that path: one makes wrong calls directly, the other runs
// read() on several threads.
int32_t DAInit(void);
int32_t DADeInit(void);
int32_t DAOpenDocument(uint32_t* pulDocument, uint32_t ulOpenType, void* pvSpec, uint32_t ulFlags);
int32_t DACloseDocument(uint32_t ulDocument);
int32_t DASetOption(uint32_t ulDocument, uint32_t ulOption, const void* pvValue, uint32_t ulSize);
int32_t CAOpenContent(uint32_t ulDocument, uint32_t* pulContent);
int32_t CACloseContent(uint32_t ulContent);
int32_t CAReadFirst(uint32_t ulContent, DuvStInsoContent* pstContent);
int32_t CAReadNext(uint32_t ulContent, DuvStInsoContent* pstContent);
}

namespace {

using filtertest::makeDocx;
using filtertest::makeOdt;
using filtertest::makePdf;
using filtertest::makeZip;

// An input record over a string.
struct Input {
    // Holds a pointer back to this object once constructed, so an Input must stay where it is
    // while a document is open on it.
    DuvStInsoIo io{};
    std::string bytes;
    size_t pos = 0;
    // Counts the close callbacks; read() expects exactly one for each document, also when its
    // content could not be opened.
    int closes = 0;

    explicit Input(std::string b) : bytes(std::move(b)) {
        // The lambdas capture nothing because they must convert to plain function pointers; they
        // find their state through pvOwner.
        io.pfuClose = [](DuvStInsoIo* p) -> int32_t {
            ++self(p).closes;
            return 0;
        };
        io.pfuRead = [](DuvStInsoIo* p, void* buffer, uint32_t wanted, uint32_t* got) -> int32_t {
            Input& in = self(p);
            *got = 0;
            // The end is a code of its own with a count of 0. A read that is merely short still
            // succeeds: with 10 bytes, position 8 and 4 wanted, this call gives 2 and the next
            // gives FILTER_IO_EOF.
            if (in.pos >= in.bytes.size()) return FILTER_IO_EOF;
            const size_t n = std::min<size_t>(wanted, in.bytes.size() - in.pos);
            memcpy(buffer, in.bytes.data() + in.pos, n);
            in.pos += n;
            *got = static_cast<uint32_t>(n);
            return 0;
        };
        io.pfuSeek = [](DuvStInsoIo* p, uint16_t origin, int32_t offset) -> int32_t {
            Input& in = self(p);
            // Origin 0 counts from the start. An offset past the end is accepted here and shows up
            // as FILTER_IO_EOF at the next read.
            in.pos = origin == 0 ? static_cast<size_t>(offset) : in.pos;
            return 0;
        };
        io.pvOwner = this;
    }
    static Input& self(DuvStInsoIo* p) { return *static_cast<Input*>(p->pvOwner); }
};

// Works by UTF-16 unit, not by character, so a surrogate pair would come out as two escapes.
// Expected strings therefore stay pure ASCII.
std::string narrow(const char16_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) {
            s += static_cast<char>(p[i]);
        } else {
            // An escape takes six characters and the terminator, since a unit has at most four hex
            // digits.
            char buf[12];
            snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(p[i]));
            s += buf;
        }
    }
    return s;
}

struct Stream {
    // Stays 0 when the reading ends normally, because DAERR_EOF is not copied into it.
    int32_t result = 0;  // of DASetOption or CAOpenContent, or of a failed read
    std::string elements;
    // Paragraph ends count too, each as a run of one unit.
    std::vector<size_t> runs;  // units of each text element
};

// The elements of a document as "<6> T(Report) </6> T(text) CR".
Stream read(const std::string& bytes, int32_t fallback = 0) {
    Stream out;
    // Declared before the document is opened so that it outlives the document, whose callbacks
    // reach into it.
    Input input(bytes);
    uint32_t document = 0;
    EXPECT_EQ(0, DAOpenDocument(&document, FILTER_OPEN_BY_CALLBACKS, &input.io, 0));
    const uint32_t flags = 0x14B00000;
    EXPECT_EQ(0, DASetOption(document, FILTER_OPTION_FLAGS, &flags, 4));
    // A fallback of 0 means the option is not set at all, which leaves the kit's default in force.
    // A refused value ends the attempt here, and its code becomes the result.
    if (fallback != 0) out.result = DASetOption(document, FILTER_OPTION_FALLBACK_FORMAT, &fallback, 4);
    uint32_t content = 0;
    if (out.result == 0) out.result = CAOpenContent(document, &content);
    if (out.result == 0) {
        char16_t buffer[8192];
        DuvStInsoContent record{};
        record.ulSize = sizeof record;
        // The size is in bytes: 8192 units make 16384.
        record.ulBufferSize = sizeof buffer;
        record.pvBuffer = buffer;
        // One record and one buffer serve every read, so each element must be turned into text
        // before the next call overwrites it.
        int32_t r = CAReadFirst(content, &record);
        for (; r == 0; r = CAReadNext(content, &record)) {
            if (!out.elements.empty()) out.elements += ' ';
            // The count is in bytes as well; "Report" arrives as 12 and gives 6 units.
            const size_t units = record.ulByteCount / 2;
            if (record.ulType == FILTER_ELEMENT_PROPERTY_START)
                out.elements += "<" + std::to_string(record.ulData) + ">";
            else if (record.ulType == FILTER_ELEMENT_PROPERTY_END)
                out.elements += "</" + std::to_string(record.ulData) + ">";
            else if (record.ulSubtype == FILTER_TEXT_SPECIAL && units == 1 && buffer[0] == u'\r')
                out.elements += "CR";
            else
                out.elements += "T(" + narrow(buffer, units) + ")";
            if (record.ulType == FILTER_ELEMENT_TEXT) out.runs.push_back(units);
        }
        if (r != DAERR_EOF) out.result = r;
        EXPECT_EQ(0, CACloseContent(content));
        // The id must be dead after the first close, not merely unused.
        EXPECT_EQ(DAERR_BADPARAM, CACloseContent(content));
    }
    EXPECT_EQ(0, DACloseDocument(document));
    EXPECT_EQ(1, input.closes);
    return out;
}

// Information comes before the page text and in this order, whatever its source. Dates are cut to
// the day, so D:20240102030405Z gives 2024-01-02.
const std::string kPdfInfo =
    "<6> T(Report) </6> <4> T(Ann Author) </4> <5> T(Sums) </5> <2> T(k1, k2) </2> "
    "<23> T(2024-01-02) </23> <46> T(2024-02-03) </46>";

// Lines of one page are joined by a space and each page ends in a paragraph end. Producer has no
// element in the expected stream.
TEST(FilterKit, PdfPagesAndInfo) {
    const std::string pdf =
        makePdf({{"First line", "second line"}, {"Page two"}}, {{"Title", "(Report)"},
                                                                {"Author", "(Ann Author)"},
                                                                {"Subject", "(Sums)"},
                                                                {"Keywords", "(k1, k2)"},
                                                                {"CreationDate", "(D:20240102030405Z)"},
                                                                {"ModDate", "(D:20240203)"},
                                                                {"Producer", "(ignored)"}});
    const Stream s = read(pdf);
    EXPECT_EQ(0, s.result);
    EXPECT_EQ(kPdfInfo + " T(First line second line) CR T(Page two) CR", s.elements);
}

TEST(FilterKit, DamagedAndProtectedPdf) {
    const std::string pdf = makePdf({{"x"}}, {{"Title", "(T)"}});
    // Captured because a failed parse must answer by its code alone and print nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DAERR_BADFILE, read("%PDF-1.4\n1 0 obj << /Type /Catalog >>\n").result);
    EXPECT_EQ(DAERR_PROTECTEDFILE, read(makePdf({{"secret"}}, {{"Title", "(T)"}}, true)).result);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Read last to show that the two failures leave nothing behind that spoils a good document.
    EXPECT_EQ(0, read(pdf).result);
}

// A span joins its neighbours without a gap, while the space, tab and line-break elements each
// become one space. The empty paragraph yields no element, not even a paragraph end, and repeated
// keywords are joined into one property.
TEST(FilterKit, OpenDocumentText) {
    const std::string odt = makeOdt(
        "<text:h>Head<text:span>ing</text:span></text:h>"
        "<text:p>One<text:s/>two<text:tab/>three<text:line-break/>four</text:p>"
        "<text:p/>"
        "<text:p>\xC3\xA9t\xC3\xA9</text:p>",
        "<dc:title>Doc title</dc:title><dc:subject>Subj</dc:subject>"
        "<meta:keyword>alpha</meta:keyword><meta:keyword>beta</meta:keyword>"
        "<meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
        "<dc:description>About</dc:description>"
        "<meta:creation-date>2023-05-06T07:08:09</meta:creation-date><dc:date>2023-06-07T00:00:00</dc:date>"
        "<dc:language>en-GB</dc:language><meta:generator>ignored</meta:generator>");
    const Stream s = read(odt);
    EXPECT_EQ(0, s.result);
    EXPECT_EQ(
        "<6> T(Doc title) </6> <5> T(Subj) </5> <2> T(alpha, beta) </2> <4> T(Ann) </4> <3> T(Bob) </3> "
        "<1> T(About) </1> <23> T(2023-05-06) </23> <46> T(2023-06-07) </46> <32> T(en-GB) </32> "
        "T(Heading) CR T(One two three four) CR T(\\u00E9t\\u00E9) CR",
        s.elements);
}

// Properties leave in the kit's order, not the file's: the keywords follow the creator in the XML
// but precede it in the stream. The unreadable modified date is dropped without failing the
// document, and so is the field instruction PAGE. The tab and the preserved blank give two spaces.
TEST(FilterKit, WordDocument) {
    const std::string docx = makeDocx(
        "<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\"> world</w:t></w:r></w:p>"
        "<w:p><w:r><w:instrText>PAGE</w:instrText><w:t>Two</w:t></w:r></w:p><w:p/>",
        "<dc:title>Word "
        "title</dc:title><dc:creator>Ann</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy>"
        "<cp:keywords>k</cp:keywords><cp:category>Cat</cp:category>"
        "<dcterms:created>2022-01-02T03:04:05Z</dcterms:created><dcterms:modified>bad</dcterms:modified>");
    const Stream s = read(docx);
    EXPECT_EQ(0, s.result);
    EXPECT_EQ(
        "<6> T(Word title) </6> <2> T(k) </2> <4> T(Ann) </4> <3> T(Bob) </3> <23> T(2022-01-02) </23> "
        "<16> T(Cat) </16> T(Hello  world) CR T(Two) CR",
        s.elements);
}

TEST(FilterKit, DamagedPackages) {
    const std::string odt = makeOdt("<text:p>x</text:p>", "");
    std::string corrupt = odt;
    // A byte in the middle of the compressed entries: a CRC or inflate error.
    corrupt[corrupt.size() / 3] = static_cast<char>(corrupt[corrupt.size() / 3] ^ 0x55);
    // For the oversized entry, 64 MiB is 67108864 bytes. The two tags take 7, so 67108858 blanks
    // bring the entry to 67108865, one byte over the limit.
    const struct {
        const char* name;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"not a zip behind the mark", std::string("PK\x03\x04", 4) + "garbage", DAERR_BADFILE},
        {"cut short", odt.substr(0, odt.size() / 2), DAERR_BADFILE},
        {"content not well-formed", makeZip({{"content.xml", "<a><b></a>"}}), DAERR_BADFILE},
        // Well-formed, so only its size makes it damaged.
        {"an entry above 64 MiB",
         makeZip({{"content.xml", "<a>" + std::string((64u << 20) + 1 - 7, ' ') + "</a>"}}), DAERR_BADFILE},
        {"a package of another kind", makeZip({{"data.bin", "x"}}), DAERR_FILTERNOTAVAIL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, read(c.bytes).result) << c.name;
    EXPECT_EQ(DAERR_BADFILE, read(corrupt).result);
}

TEST(FilterKit, PlainTextAndFallback) {
    // The length is given because the third byte is zero; without it the string would end after
    // two bytes.
    const std::string blob("\x01\x02\x00\xFF\xFE", 5);
    // A single line break becomes a space, a blank line ends the paragraph, and trailing blanks
    // and the form feed vanish. The UTF-16 literals carry explicit lengths for their zero bytes,
    // and one is split so that the letter A is not read as part of the hex escape before it.
    const struct {
        const char* name;
        std::string bytes;
        int32_t fallback;
        int32_t result;
        std::string elements;
    } cases[] = {
        {"utf-8 lines and paragraphs", "Hello\nworld  \r\n\r\n\fNext\n", 0, 0,
         "T(Hello world) CR T(Next) CR"},
        {"utf-8 with a mark", "\xEF\xBB\xBF\xC3\xA9", 0, 0, "T(\\u00E9) CR"},
        {"utf-16 little-endian",
         std::string("\xFF\xFE"
                     "A\0\xE9\0",
                     6),
         0, 0, "T(A\\u00E9) CR"},
        {"utf-16 big-endian", std::string("\xFE\xFF\0B\x20\xAC", 6), 0, 0, "T(B\\u20AC) CR"},
        {"latin-1 by the default fallback", "caf\xE9", 0, 0, "T(caf\\u00E9) CR"},
        {"latin-1 with fallback 4004", "caf\xE9", 4004, 0, "T(caf\\u00E9) CR"},
        {"no text fallback", "caf\xE9", 5000, DAERR_FILTERNOTAVAIL, ""},
        {"a binary blob", blob, 0, DAERR_FILTERNOTAVAIL, ""},
        {"fallback below the range", "x", 999, DAERR_BADPARAM, ""},
        {"fallback above the range", "x", 5016, DAERR_BADPARAM, ""},
    };
    for (const auto& c : cases) {
        const Stream s = read(c.bytes, c.fallback);
        EXPECT_EQ(c.result, s.result) << c.name;
        EXPECT_EQ(c.elements, s.elements) << c.name;
    }
}

// The pair would occupy units 8191 and 8192, across the end of an 8192-unit buffer. The first run
// therefore stops one unit short, and the second holds the pair and 8190 of the letters b.
TEST(FilterKit, RunsNeverSplitAPair) {
    std::string text(8191, 'a');
    text += "\xF0\x9F\x98\x80";  // one pair
    text += std::string(9000, 'b');
    const Stream s = read(text);
    // Asserted, not just expected, since the lines below index the runs.
    ASSERT_EQ(4u, s.runs.size());
    EXPECT_EQ(8191u, s.runs[0]);
    EXPECT_EQ(8192u, s.runs[1]);
    // What remains of 17193 units: 810.
    EXPECT_EQ(8191u + 2 + 9000 - 8191 - 8192, s.runs[2]);
    EXPECT_EQ(1u, s.runs[3]);  // the paragraph end
}

TEST(FilterKit, BadCallsAnswerBadParam) {
    Input input("x");
    uint32_t document = 0;
    const int32_t value = 4004;
    EXPECT_EQ(DAERR_BADPARAM, DAOpenDocument(&document, 12, &input.io, 0));
    EXPECT_EQ(DAERR_BADPARAM, DAOpenDocument(&document, FILTER_OPEN_BY_CALLBACKS, nullptr, 0));
    ASSERT_EQ(0, DAOpenDocument(&document, FILTER_OPEN_BY_CALLBACKS, &input.io, 0));
    EXPECT_EQ(DAERR_BADPARAM, DASetOption(document, 3, &value, 4));
    // The option is a known one here; only the value's size is wrong.
    EXPECT_EQ(DAERR_BADPARAM, DASetOption(document, FILTER_OPTION_FALLBACK_FORMAT, &value, 2));
    EXPECT_EQ(DAERR_BADPARAM, DASetOption(document + 1000, FILTER_OPTION_FALLBACK_FORMAT, &value, 4));
    uint32_t content = 0;
    EXPECT_EQ(DAERR_BADPARAM, CAOpenContent(document + 1000, &content));
    ASSERT_EQ(0, CAOpenContent(document, &content));
    DuvStInsoContent record{};
    // Any size other than the record's own must be refused, and the content must still close
    // properly afterwards.
    record.ulSize = 40;
    EXPECT_EQ(DAERR_BADPARAM, CAReadFirst(content, &record));
    EXPECT_EQ(DAERR_BADPARAM, CAReadNext(content + 1000, &record));
    EXPECT_EQ(0, CACloseContent(content));
    EXPECT_EQ(0, DACloseDocument(document));
    EXPECT_EQ(DAERR_BADPARAM, DACloseDocument(document));
    // The tests above work without this call, so the pair is only checked to succeed.
    EXPECT_EQ(0, DAInit());
    EXPECT_EQ(0, DADeInit());
}

TEST(FilterKit, ThreadsOpenAndReadAtOnce) {
    const std::string odt = makeOdt("<text:p>x</text:p>", "<dc:title>T</dc:title>");
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes only its own slot, so no lock is needed
    // and no slot moves.
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            // Only the last round's text is compared below; the checks inside read() cover the
            // earlier rounds.
            for (int n = 0; n < 20; ++n)
                results[i] = read(i % 2 ? odt : "plain " + std::to_string(i)).elements;
        });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(i % 2 ? "<6> T(T) </6> T(x) CR" : "T(plain " + std::to_string(i) + ") CR", results[i]);
}

}  // namespace
