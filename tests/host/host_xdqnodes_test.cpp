// The one reader of xdqnodes.cfg: which lines name a partition, and where
// the reading ends.
#include "host/host_xdqnodes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"

namespace {

// Each line is parsed alone, with no regard to its length or its place in a file. For a refused
// line the number and host columns are fillers that nothing compares.
TEST(PartitionListFile, LinesAcceptedAndRefused) {
    struct Case {
        std::string line;
        bool accepted;
        int32_t number;
        const char* host;
    };
    const Case cases[] = {
        {"0 localhost 0", true, 0, "localhost"},
        {"12 otherhost 0 more columns", true, 12, "otherhost"},
        {"  +4\ta", true, 4, "a"},
        {"-2 b", true, -2, "b"},
        {"1\vb\f", true, 1, "b"},
        {"007 HostA", true, 7, "HostA"},  // the case is the product's to lower
        {"1000 h", true, 1000, "h"},      // any number of digits
        {"4294967297 h", true, 1, "h"},   // wraps as a 32-bit number
        // "%d %s" needs no blank between them.
        {"12abc", true, 12, "abc"},
        {"7", false, 0, ""},
        {"7 \t ", false, 0, ""},
        {"x a", false, 0, ""},
        {"+ a", false, 0, ""},
        {"- 1 a", false, 0, ""},
        {"# 1 a", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.line + "\"");
        // The entry starts with values that no accepted case expects, so a parser that returns
        // true without filling both fields is noticed.
        hostnodes::Entry entry{-99, "untouched"};
        ASSERT_EQ(hostnodes::parseLine(c.line, entry), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(entry.number, c.number);
        EXPECT_EQ(entry.host, c.host);
    }
}

// Reduces a list to its partition numbers in the order read, duplicates included, so that a case
// can be compared with a plain vector.
std::vector<int32_t> numbersOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<int32_t> numbers;
    for (const hostnodes::Entry& entry : hostnodes::readList(in)) numbers.push_back(entry.number);
    return numbers;
}

TEST(PartitionListFile, FileOrderAndTheLineThatEndsTheReading) {
    // With the four characters of "0 a " in front, 75 more make a line of 79, the longest one
    // accepted. One further y makes 80.
    const std::string x75(75, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> numbers;
    };
    // A line that is too long ends the reading without an error: entries before it stay and those
    // after it are lost, as {0} shows where 2 b follows. CR LF does not count towards the 79.
    const Case cases[] = {
        {"file order, a number twice, a last line without its end", "3 b\n1 a\n\n3 c\n0 a", {3, 1, 3, 0}},
        {"79 characters before LF or CR LF are a line",
         "0 a " + x75 + "\n1 a " + x75 + "\r\n2 b\n",
         {0, 1, 2}},
        {"80 characters end the reading, an unused line too", "0 a\n1 a " + x75 + "y\n2 b\n", {0}},
        {"a long line without a number", "0 a\n" + std::string(80, ' ') + "\n2 b\n", {0}},
        {"CR LF lines", "0 a\r\n1 b\r\n", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(numbersOf(c.text), c.numbers);
    }
}

TEST(PartitionListFile, AFileThatCannotBeOpenedIsFalse) {
    tvxtest::ScratchDir dir("tvxhost-nodes");
    // The entry put in beforehand must be gone once an empty file has been read, since a read
    // replaces the list and does not add to it. An empty file is a success with no entries, unlike
    // a missing one.
    std::vector<hostnodes::Entry> entries{{5, "kept"}};
    EXPECT_FALSE(hostnodes::readFile(dir.file("xdqnodes.cfg"), entries));
    hosttest::writeFile(dir.file("xdqnodes.cfg"), "");
    ASSERT_TRUE(hostnodes::readFile(dir.file("xdqnodes.cfg"), entries));
    EXPECT_TRUE(entries.empty());
    hosttest::writeFile(dir.file("xdqnodes.cfg"), "0 HostA 0\n");
    ASSERT_TRUE(hostnodes::readFile(dir.file("xdqnodes.cfg"), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].host, "HostA");
}

}  // namespace
