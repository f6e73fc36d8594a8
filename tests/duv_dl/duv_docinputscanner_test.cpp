// The document input scanner: marks, buffer and converter reuse, errors,
// the raw range.
#include <string>

#include <gtest/gtest.h>

#include "duv_docinputscanner.h"
#include "duv_exception.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

// Feeds byte strings in several CCSIDs to the document input scanner and checks the UTF-16 text,
// the skipped mark bytes and the resources kept between documents. Each document runs through
// reset, then convertToUtf16 or setInputRange, then the obtain calls. Text is handed out once, and
// textOf turns a null result into a visible "<null>" after checking that the length was set to 0.
// A counting allocator shows that the buffer is kept and that the scanner gives its memory back.
std::u16string textOf(DuvClDocInputScanner& scanner) {
    size_t length = 99;
    const DuvTyUTF16Unit* text = scanner.obtainText(length);
    if (text == nullptr) {
        EXPECT_EQ(0u, length);
        return u"<null>";
    }
    return std::u16string(text, length);
}

// The cast admits numbers the enumeration may not list, which the test with CCSID 4711 needs.
ZolClCCSID ccsid(int32_t number) { return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(number)); }

TEST(DocInputScanner, MarksOfInputAndOutput) {
    struct Case {
        const char* name;
        // UTF-16 input holds zero bytes, so those cases give their length explicitly; a plain
        // literal would end at the first zero.
        std::string bytes;
        int32_t ccsid;
        std::u16string text;
        // Bytes of a leading mark: 2 for UTF-16, 3 for UTF-8, 4 for GB18030. A mark further inside
        // is text and counts 0.
        size_t skipped;
    } cases[] = {
        {"UTF-16LE mark under 1200",
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         1200, u"ab", 2},
        {"UTF-16BE mark under 1200", std::string("\xFE\xFF\0a\0b", 6), 1200, u"ab", 2},
        {"host order without mark", std::string("a\0b\0", 4), 13488, u"ab", 0},
        {"mark under 65500 is converted, not skipped as input", std::string("\xFE\xFF\0a", 4), 65500, u"a",
         2},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9", 1208, u"hé", 3},
        {"UTF-8 mark inside stays", "h\xEF\xBB\xBF", 1208, u"h\uFEFF", 0},
        {"only a mark", "\xEF\xBB\xBF", 1208, u"<null>", 3},
        {"no mark under 1200", std::string("a\0", 2), 1200, u"a", 0},
        {"GB18030 mark",
         "\x84\x31\x95\x33"
         "a",
         1392, u"a", 4},
        {"Latin-1", "caf\xE9", 819, u"café", 0},
    };
    // Shared by all cases, so a mark, byte order or text left over from one document would spoil
    // the next.
    DuvClDocInputScanner scanner;
    for (const Case& c : cases) {
        scanner.reset();
        try {
            scanner.convertToUtf16(c.bytes.data(), c.bytes.size(), ccsid(c.ccsid));
        } catch (const DuvClException& e) {
            ADD_FAILURE() << c.name << ": reason " << e.getReasonCode() << " " << e.getContext();
            continue;
        }
        EXPECT_EQ(c.text, textOf(scanner)) << c.name;
        EXPECT_EQ(c.skipped, scanner.obtainSkippedByteCount()) << c.name;
        // The first textOf took the text, so a second call finds none until another document is
        // converted.
        EXPECT_EQ(u"<null>", textOf(scanner)) << c.name << ": handed once";
    }
}

TEST(DocInputScanner, BufferAndConverterAreKeptAcrossDocuments) {
    // Installed before the scanner exists and removed after it is gone, so that every block is
    // taken and released through the same functions.
    duvtest::CountingAllocator allocator;
    {
        DuvClDocInputScanner scanner;
        EXPECT_EQ(0u, scanner.getBufferCapacity());
        const std::string big(1000, 'x'), small(10, 'y'), bigger(20000, 'z');
        scanner.convertToUtf16(big.data(), big.size(), ccsid(850));
        // Two bytes for each of the 1000 input bytes, plus a reserve of 16384, make 18384.
        EXPECT_EQ(2000u + 16384u, scanner.getBufferCapacity());
        EXPECT_EQ(850, scanner.getConverter().getSourceCCSID().getNumber());
        const long liveAfterFirst = allocator.live();

        scanner.reset();
        EXPECT_EQ(u"<null>", textOf(scanner));
        scanner.convertToUtf16(small.data(), small.size(), ccsid(850));
        EXPECT_EQ(u"yyyyyyyyyy", textOf(scanner));
        EXPECT_EQ(2000u + 16384u, scanner.getBufferCapacity());
        // The small document needs no further block, as buffer and converter are both still there.
        EXPECT_EQ(liveAfterFirst, allocator.live());

        scanner.reset();
        scanner.convertToUtf16(bigger.data(), bigger.size(), ccsid(850));
        // 20000 characters need 40000 bytes, more than the 18384 at hand, so the buffer grows to
        // 56384.
        EXPECT_EQ(40000u + 16384u, scanner.getBufferCapacity());
        EXPECT_EQ(std::u16string(20000, u'z'), textOf(scanner));

        scanner.reset();
        scanner.convertToUtf16(small.data(), small.size(), ccsid(1208));
        EXPECT_EQ(1208, scanner.getConverter().getSourceCCSID().getNumber());
        // A change of CCSID replaces the converter's source but does not touch the buffer.
        EXPECT_EQ(40000u + 16384u, scanner.getBufferCapacity());
        EXPECT_EQ(u"yyyyyyyyyy", textOf(scanner));
    }
    // Checked after the inner block, because the scanner frees its buffer and converter only in
    // its destructor.
    EXPECT_EQ(0, allocator.live());
}

TEST(DocInputScanner, FailuresGiveTheirReasonAndLeaveTheScannerUsable) {
    DuvClDocInputScanner scanner;
    try {
        scanner.convertToUtf16("abc", 3, ccsid(4711));
        ADD_FAILURE() << "CCSID 4711 converted";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Ccsid_not_supported, e.getReasonCode());
        EXPECT_STREQ("Document CCSID: 4711", e.getContext());
    }
    scanner.reset();
    try {
        // 0xC3 opens a two-byte sequence whose second byte is not there.
        scanner.convertToUtf16("a\xC3", 2, ccsid(1208));
        ADD_FAILURE() << "a cut UTF-8 sequence converted";
    } catch (const DuvClException& e) {
        // Any reason but success will do; the test does not fix which one.
        EXPECT_NE(DuvEnReasonCode_Success, e.getReasonCode());
    }
    scanner.reset();
    scanner.convertToUtf16("ok", 2, ccsid(1208));
    EXPECT_EQ(u"ok", textOf(scanner));
}

TEST(DocInputScanner, RawRangeIsCarriedUnconverted) {
    DuvClDocInputScanner scanner;
    const char raw[] = "%PDF-1.4 \x01\x02";
    scanner.reset();
    // The length leaves out the literal's closing zero, giving 11 bytes.
    scanner.setInputRange(raw, sizeof raw - 1);
    size_t length = 0;
    // The same address comes back, not a copy, so the caller's bytes must live as long as the
    // range is used.
    EXPECT_EQ(raw, scanner.obtainInput(length));
    EXPECT_EQ(sizeof raw - 1, length);
    EXPECT_EQ(u"<null>", textOf(scanner));
    EXPECT_EQ(0u, scanner.obtainSkippedByteCount());
}

}  // namespace
