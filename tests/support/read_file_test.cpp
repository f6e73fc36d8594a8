// The shared file reader: a file's bytes as they are (blanks, CRLF, NUL
// and bytes over 0x7F, more than a stream buffer's worth), the same bytes
// as a vector, and empty for what cannot be read.
#include "tests/support/read_file.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

TEST(ReadFile, GivesTheFileByteForByteAsTextAndAsBytes) {
    const tvxtest::ScratchDir dir("read-file");
    ASSERT_TRUE(dir.made());
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string large(300000, 'x');
    for (size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>(i % 256);
    const Case cases[] = {
        {"empty", ""},
        {"lines", "one\r\ntwo\nthree"},
        {"binary", std::string("\0\x01\xFF\x80 \x1A\0", 7)},
        {"large", large},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.file(c.name), std::ios::binary) << c.bytes;
        EXPECT_EQ(tvxtest::readFile(dir.file(c.name)), c.bytes) << c.name;
        EXPECT_EQ(tvxtest::readFileBytes(dir.file(c.name)),
                  std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()))
            << c.name;
    }
    for (const std::string& unreadable : {dir.file("missing"), dir.path()}) {
        EXPECT_EQ(tvxtest::readFile(unreadable), "") << unreadable;
        EXPECT_TRUE(tvxtest::readFileBytes(unreadable).empty()) << unreadable;
    }
}

}  // namespace
