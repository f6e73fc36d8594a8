// The names an update numbered, and the sorted new entries left with one
// record a name.
#include "duv_docmappending.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "duv_docmaplayout.h"
#include "duv_memory.h"
#include "tests/duv_common/duv_test_dir.h"

namespace {

using Records = std::vector<std::pair<std::string, uint64_t>>;

const uint16_t NAME_SIZE = 4;
// Fourteen bytes a record: the four-byte name field and ten bytes more for the entry's number and
// length.
const uint16_t RECORD = NAME_SIZE + 10;

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Builds the bytes of a new-entry file in the order given, so a test has to list its records
// already sorted. Each name goes in with its true length, which may be below NAME_SIZE.
std::string fileOf(const Records& records) {
    std::string file(records.size() * RECORD, '\0');
    for (size_t i = 0; i < records.size(); ++i)
        duvPutNewEntry(reinterpret_cast<uint8_t*>(&file[i * RECORD]), RECORD, records[i].second,
                       bytesOf(records[i].first), static_cast<uint16_t>(records[i].first.size()));
    return file;
}

// Takes each name by its stored length, not up to a zero byte, so that "b" and "b\0" stay
// different when a test compares them.
Records recordsOf(const uint8_t* pb, size_t ulCount) {
    Records records;
    for (size_t i = 0; i < ulCount; ++i) {
        const uint8_t* pbRecord = pb + i * RECORD;
        records.emplace_back(std::string(reinterpret_cast<const char*>(duvNewEntryName(pbRecord)),
                                         duvNewEntryLength(pbRecord)),
                             duvNewEntryNumber(pbRecord));
    }
    return records;
}

TEST(DocMapPending, NamesKeepTheirLastNumberThroughGrowth) {
    DuvClDocMapPending pending;
    uint64_t n = 0;
    EXPECT_FALSE(pending.find(bytesOf("x"), 1, n));
    for (uint64_t i = 1; i <= 5000; ++i) {
        const std::string name = "name" + std::to_string(i);
        pending.set(bytesOf(name), static_cast<uint16_t>(name.size()), i);
    }
    EXPECT_FALSE(pending.hasRepeats());
    // A name and its twin with a trailing zero byte are two names.
    pending.set(reinterpret_cast<const uint8_t*>("name1\0"), 6, 9001);
    ASSERT_TRUE(pending.find(bytesOf("name1"), 5, n));
    EXPECT_EQ(1u, n);
    ASSERT_TRUE(pending.find(bytesOf("name4999"), 8, n));
    EXPECT_EQ(4999u, n);
    // Removed (0) and numbered again: a repeat.
    pending.set(bytesOf("name7"), 5, 0);
    ASSERT_TRUE(pending.find(bytesOf("name7"), 5, n));
    // A removed name is still found, with 0 as its number, while a name never set is not found at
    // all.
    EXPECT_EQ(0u, n);
    EXPECT_FALSE(pending.hasRepeats());
    pending.set(bytesOf("name7"), 5, 6000);
    EXPECT_TRUE(pending.hasRepeats());
    // The 5000 names and the twin of name1; removing and renumbering name7 adds no entry.
    EXPECT_EQ(5001u, pending.getCount());
    pending.reset();
    EXPECT_FALSE(pending.find(bytesOf("name1"), 5, n));
    EXPECT_FALSE(pending.hasRepeats());
}

TEST(DocMapPending, SortedEntriesKeepEachNameOnceWithItsHighestNumber) {
    duvtest::TempDir dir;
    const std::string sorted = dir.file("ix.sdm");
    // Sorted by the padded name, ties in any order, as the sort leaves them.
    Records input = {{"a", 3}, {"a", 9}, {"a", 5}, {std::string("b\0", 2), 7}, {"b", 8}, {"b", 2}, {"c", 4}};
    // Six hundred records of one name, numbered 100 to 699, reach across many fills of the
    // two-record area, and the highest comes last.
    for (int i = 0; i < 600; ++i) input.emplace_back("d", 100 + i);
    input.emplace_back("e", 1);
    duvtest::writeBytes(sorted, fileOf(input));
    // A work area that holds two records.
    DuvStSortWorkArea area = {static_cast<uint8_t*>(duvAllocate(2 * RECORD)), 2 * RECORD, 2};
    // A start value that cannot pass for the count of two expected below.
    uint32_t ulHeld = 99;
    // The file is rewritten in place: 608 records go in and six remain.
    ASSERT_EQ(0, duvKeepHighestNumbers(area, sorted.c_str(), RECORD, NAME_SIZE, ulHeld));
    const Records expected = {{"a", 9}, {"b", 8}, {std::string("b\0", 2), 7}, {"c", 4}, {"d", 699}, {"e", 1}};
    const std::string out = duvtest::readBytes(sorted);
    EXPECT_EQ(expected, recordsOf(bytesOf(out), out.size() / RECORD));
    EXPECT_EQ(2u, ulHeld);
    // The work area is left with the first records of the result, here a with 9 and b with 8.
    EXPECT_EQ(Records(expected.begin(), expected.begin() + 2), recordsOf(area.pbBuffer, ulHeld));
    EXPECT_EQ(2u, duvSortedRecordsHeld(area, sorted.c_str(), RECORD));
    duvFreeSortWorkArea(area);
    // A missing file comes back as a read error, not as an open error.
    EXPECT_EQ(DuvEnReasonCode_Io_read_error,
              duvKeepHighestNumbers(area, dir.file("none").c_str(), RECORD, NAME_SIZE, ulHeld));
}

}  // namespace
