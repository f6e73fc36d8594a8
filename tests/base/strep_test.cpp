#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "zol_strep.h"

namespace {

const char kHello[] = "Hello, World!\n";

TEST(Strep, HexDumpLines) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // These sit at the edges of what is shown as text: the blank appears as itself, while 0x7F,
    // 0x80, 0xFF and the newline become dots.
    const unsigned char high[] = {0x20, 0x7F, 0x80, 0xFF, 0x0A};
    unsigned char twenty[20];
    for (int i = 0; i < 20; ++i) twenty[i] = static_cast<unsigned char>('a' + i);
    // Each text is copied into a std::string while the temporary dump object it comes from still
    // lives.
    const Case cases[] = {
        {"with address", ZolClStrepHexDump(0, kHello, 14).getAsCString(),
         "00000000: 48 65 6C 6C 6F 2C 20 57  6F 72 6C 64 21 0A __ __ | Hello, World!.__"},
        {"without address", ZolClStrepHexDump(kHello, 14).getAsCString(),
         "48 65 6C 6C 6F 2C 20 57  6F 72 6C 64 21 0A __ __ | Hello, World!.__"},
        {"empty", ZolClStrepHexDump(kHello, 0).getAsCString(),
         "__ __ __ __ __ __ __ __  __ __ __ __ __ __ __ __ | ________________"},
        {"column classes", ZolClStrepHexDump(high, 5).getAsCString(),
         "20 7F 80 FF 0A __ __ __  __ __ __ __ __ __ __ __ |  ....___________"},
        {"only 16 read", ZolClStrepHexDump(twenty, 20).getAsCString(),
         "61 62 63 64 65 66 67 68  69 6A 6B 6C 6D 6E 6F 70 | abcdefghijklmnop"},
        {"nine-digit address", ZolClStrepHexDump(0x100000000ull, kHello, 1).getAsCString(),
         "100000000: 48 __ __ __ __ __ __ __  __ __ __ __ __ __ __ __ | H_______________"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
    // 10 characters of address, 16 times 3 plus a middle gap for the bytes, 2 for the bar and 16
    // of text make 77. A ninth address digit makes it 78.
    EXPECT_EQ(std::strlen(ZolClStrepHexDump(0, kHello, 14).getAsCString()), 77u);
    EXPECT_EQ(std::strlen(ZolClStrepHexDump(0x100000000ull, kHello, 14).getAsCString()), 78u);
}

TEST(Strep, LongAddressesAreCutAtTheCapacity) {
    // Twelve digits would need 14 + 67 = 81 characters, one more than the line holds, so the last
    // text column is dropped.
    std::string hex = ZolClStrepHexDump(0x100000000000ull, kHello, 14).getAsCString();
    EXPECT_EQ(hex.size(), 80u);
    EXPECT_EQ(hex.substr(0, 14), "100000000000: ");
    // Sixteen digits would need 18 + 83 = 101 characters; the binary line is cut at 96.
    std::string bin = ZolClStrepBinDump(0xFFFFFFFFFFFFFFFFull, kHello, 8).getAsCString();
    EXPECT_EQ(bin.size(), 96u);
    EXPECT_EQ(bin.substr(0, 18), "FFFFFFFFFFFFFFFF: ");
    // Eleven digits fill the line exactly.
    EXPECT_EQ(std::strlen(ZolClStrepHexDump(0x10000000000ull, kHello, 14).getAsCString()), 80u);
}

TEST(Strep, BinDumpLine) {
    const unsigned char bytes[] = {0x41, 0x42, 0x00, 0x7F, 0xFF};
    std::string line = ZolClStrepBinDump(0x10, bytes, 5).getAsCString();
    EXPECT_EQ(
        line,
        "00000010: 01000001 01000010 00000000 01111111  11111111 ________ ________ ________ | AB...___");
    EXPECT_EQ(line.size(), 93u);
    EXPECT_EQ(std::strlen(ZolClStrepBinDump(bytes, 5).getAsCString()), 83u);
}

TEST(Strep, AddressText) {
    EXPECT_STREQ(ZolClStrepAddress(nullptr).getAsCString(), "0000000000000000");
    EXPECT_STREQ(ZolClStrepAddress(reinterpret_cast<void*>(0xABCDEF12u)).getAsCString(), "00000000ABCDEF12");
}

TEST(Strep, DumpFunctionsWriteOneLinePerChunk) {
    unsigned char data[20];
    for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(i);
    std::ostringstream hex;
    zolDumpHex(hex, data, 20);
    // The address column counts from the start of the data and is no memory address, so the
    // expected text can be fixed.
    EXPECT_EQ(hex.str(),
              "00000000: 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F | ................\n"
              "00000010: 10 11 12 13 __ __ __ __  __ __ __ __ __ __ __ __ | ....____________\n");
    std::ostringstream same;
    zolDump(same, data, 20);
    EXPECT_EQ(same.str(), hex.str());

    std::ostringstream bin;
    // Nine bytes are one more than a binary line covers, which gives a second line at address 8
    // with a single byte.
    zolDumpBin(bin, data, 9);
    std::string text = bin.str();
    EXPECT_EQ(text.substr(0, 10), "00000000: ");
    auto second = text.find('\n') + 1;
    EXPECT_EQ(
        text.substr(second),
        "00000008: 00001000 ________ ________ ________  ________ ________ ________ ________ | ._______\n");

    std::ostringstream none;
    // A length of 0 writes no line here, whereas a ZolClStrepHexDump of no bytes gives a line full
    // of underscores.
    zolDumpHex(none, data, 0);
    zolDumpBin(none, data, 0);
    EXPECT_TRUE(none.str().empty());

    const unsigned int word = 0x11223344u;
    std::ostringstream order;
    // The count is in elements of the pointed-to type: one unsigned int gives four bytes. They
    // appear in memory order, lowest byte first on a little-endian machine.
    zolDumpHex(order, &word, 1);
    EXPECT_EQ(order.str().substr(10, 12), "44 33 22 11 ");
}

}  // namespace
