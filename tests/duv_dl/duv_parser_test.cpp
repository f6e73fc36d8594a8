// The parser frame: the base encoding rule, the holder's reuse and
// switching, and the text parser's pieces.
#include <string>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_parser.h"
#include "tests/duv_dl/duv_parser_test_support.h"

namespace {

// Checks what the parsers have in common: guessing the encoding from the first bytes, handing out
// parsers through the holder, and the plain text parser's delivery to its consumer in each mode.
// The text parser stands in for the frame in the encoding test, since it needs no document models.
TEST(ParserFrame, BaseEncodingRule) {
    // Bytes typical of ASCII and of EBCDIC are counted against each other, and a tie goes to CCSID
    // 500. That covers 64 against 64, and also zero against zero for empty input or bytes that
    // count for neither side. Only the first 128 bytes take part, so 128 times `A` yields 819
    // whatever follows. A complete byte order mark overrides the counting; two bytes of the
    // three-byte UTF-8 mark do not.
    struct Case {
        const char* name;
        std::string bytes;
        DuvTyCCSID ccsid;
    } cases[] = {
        {"empty", "", 500},
        {"ASCII with line feed", "Hello\n", 819},
        {"EBCDIC letters", "\xC8\x85\x93\x93\x96", 500},
        {"equal counts", std::string(64, 'A') + std::string(64, '\xC1'), 500},
        {"only 128 bytes count", std::string(128, 'A') + std::string(500, '\xC1'), 819},
        {"neither side", std::string("\x00\x09\x0B\x14\x16\x1F\xAA\xC0\xEA\xFF", 10), 500},
        {"UTF-8 mark", "\xEF\xBB\xBF\xC1\xC1\xC1", 1208},
        {"UTF-16LE mark", std::string("\xFF\xFE\xC1\x00", 4), 1200},
        {"UTF-16BE mark", std::string("\xFE\xFF\x00\xC1", 4), 1200},
        {"half a UTF-8 mark", "\xEF\xBB", 500},
    };
    DuvClErrorInfo info;
    DuvClParserText parser(&info, nullptr);
    for (const Case& c : cases) {
        DuvTyCCSID ccsid = 0;
        parser.detectEncoding(c.bytes.data(), c.bytes.size(), ccsid);
        EXPECT_EQ(c.ccsid, ccsid) << c.name;
    }
}

TEST(ParserFrame, HolderReusesSwitchesAndRefuses) {
    DuvClErrorInfo info;
    DuvClParserHolder holder;
    DuvClParser* first = nullptr;
    ASSERT_TRUE(holder.obtainParser(&info, DuvEnDocumentFormat_Text, "", nullptr, first));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(DuvEnDocumentFormat_Text, first->getDocumentFormat());
    DuvClParser* again = nullptr;
    ASSERT_TRUE(holder.obtainParser(&info, DuvEnDocumentFormat_Text, "", nullptr, again));
    EXPECT_EQ(first, again);

    for (int32_t format : {99999}) {
        // Preset to a valid parser, so that the null check below proves the refusal overwrote it.
        DuvClParser* none = first;
        EXPECT_FALSE(
            holder.obtainParser(&info, static_cast<DuvEnDocumentFormat>(format), "/nowhere", nullptr, none))
            << format;
        EXPECT_EQ(nullptr, none) << format;
        // A refused format must not cost the holder the parser it already has.
        EXPECT_EQ(first, holder.getParser()) << format;
    }
    // The refusal is told by the return value alone; the error info stays untouched.
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
}

// Units are counted in UTF-16, not bytes: `caf\xC3\xA9` is five bytes but four units. An empty
// document sends no event at all rather than an empty `T()`, and in offset mapping mode this
// parser sends nothing even for real text.
TEST(TextParser, PiecesByMode) {
    DuvClErrorInfo info;
    DuvClParserText parser(&info, nullptr);
    DuvClDocInputScanner scanner;
    struct Case {
        DuvEnParseMode mode;
        std::string doc;
        std::string log;
        uint64_t units;
    } cases[] = {
        {DuvEnParseMode_Index, "Hello <b>world</b>", "T(Hello <b>world</b>)", 18},
        {DuvEnParseMode_CollectText, "caf\xC3\xA9", "T(caf\\u00E9)", 4},
        {DuvEnParseMode_Index, "", "", 0},
        {DuvEnParseMode_CollectText, "", "", 0},
        {DuvEnParseMode_MapOffsets, "any text", "", 0},
    };
    for (const Case& c : cases) {
        duvtest::Recorder r;
        duvtest::runDocument(parser, scanner, c.mode, r, c.doc);
        EXPECT_EQ(c.log, r.log) << c.doc;
        EXPECT_EQ(c.units, r.ullUnits) << c.doc;
        // One parser serves every case, so the mode has to fall back to none before the next
        // document starts.
        EXPECT_EQ(DuvEnParseMode_None, parser.getMode());
    }
}

TEST(TextParser, ConsumerExceptionPropagates) {
    DuvClErrorInfo info;
    DuvClParserText parser(&info, nullptr);
    DuvClDocInputScanner scanner;
    duvtest::Recorder r;
    // Event 0 is the first one, so the consumer fails on the very first piece of text.
    // `runDocument` ends the document and rethrows, and the original exception type must arrive
    // here.
    r.iThrowAt = 0;
    EXPECT_THROW(duvtest::runDocument(parser, scanner, DuvEnParseMode_Index, r, "abc"), std::runtime_error);
}

}  // namespace
