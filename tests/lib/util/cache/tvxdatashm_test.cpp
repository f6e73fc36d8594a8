// Data segments of an index cache: the header of a new segment, the free
// position at and past the end, attaching by id string, and segments that
// cannot be made or trusted.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cache_test_util.h"
#include "tests/support/own_instance.h"
#include "tvxcache.h"

namespace {

// The protected interface, for the tests.
class DataSegment : public TvxDataSharedMemory {
public:
    DataSegment(const char* name, uint32_t size, TvxError& error)
        : TvxDataSharedMemory(name, size, false, error) {}
    DataSegment(const char* idString, TvxError& error) : TvxDataSharedMemory(idString, false, error) {}
    using TvxDataSharedMemory::getAddress;
    using TvxDataSharedMemory::getNextFreeOffset;
    using TvxDataSharedMemory::getNextFreePtr;
    using TvxDataSharedMemory::getOffset;
    using TvxDataSharedMemory::getRemainingSize;
    using TvxDataSharedMemory::ivFreePtr;
    using TvxDataSharedMemory::ivHeader;
    using TvxDataSharedMemory::setFreePtr;

    // The header word at a byte offset, as another process reads it.
    uint32_t headerWord(size_t offset) const {
        uint32_t v = 0;
        memcpy(&v, static_cast<const char*>(ivStartAddress) + offset, sizeof v);
        return v;
    }
    uint32_t freeOffset() const { return headerWord(8); }
};

using cachetest::failedWith;

class DataSegmentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvxtest::useOwnInstance("CACHE"); }
    // A segment name of this test's own.
    static std::string name(const char* suffix) {
        return std::string("IDX.") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    }
};

TEST_F(DataSegmentTest, ANewSegmentHasItsHeaderAndTheRestFree) {
    TvxError error;
    DataSegment segment(name(".DATA0").c_str(), 1000, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(segment.headerWord(0), 12u);
    EXPECT_EQ(segment.headerWord(4), 1000u);
    EXPECT_EQ(segment.headerWord(8), 12u);
    EXPECT_EQ(segment.getRemainingSize(), 988u);
    EXPECT_EQ(segment.getOffset(segment.ivFreePtr), 12u);
}

TEST_F(DataSegmentTest, TheNextFreePositionIsAlignedAndNeverPassesTheEnd) {
    struct Case {
        uint32_t size;
        uint32_t published;  // where setFreePtr put the free position
        uint32_t next;       // getNextFreePtr
        uint32_t remaining;
    };
    const Case cases[] = {
        {1000, 37, 40, 960},   {1000, 40, 40, 960},  {1000, 998, 1000, 0},
        {1001, 1001, 1004, 0}, {1001, 999, 1000, 1}, {1000, 1000, 1000, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        TvxError error;
        DataSegment segment(name((".DATA" + std::to_string(i++)).c_str()).c_str(), c.size, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        ASSERT_EQ(segment.setFreePtr(segment.getAddress(c.published)), 0u);
        EXPECT_EQ(segment.freeOffset(), c.published);
        EXPECT_EQ(segment.getOffset(segment.getNextFreePtr()), c.next) << c.size << " at " << c.published;
        EXPECT_EQ(segment.freeOffset(), c.next) << c.size << " at " << c.published;
        EXPECT_EQ(segment.getRemainingSize(), c.remaining) << c.size << " at " << c.published;
        EXPECT_EQ(segment.getNextFreeOffset(), c.next) << c.size << " at " << c.published;
    }
}

TEST_F(DataSegmentTest, TheFreePositionNeverMovesBack) {
    TvxError error;
    DataSegment segment(name(".DATA0").c_str(), 1000, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    ASSERT_EQ(segment.setFreePtr(segment.getAddress(100)), 0u);
    EXPECT_EQ(segment.setFreePtr(segment.getAddress(99)), 1u);
    EXPECT_EQ(segment.freeOffset(), 100u);
    EXPECT_EQ(segment.getOffset(segment.ivFreePtr), 100u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(DataSegmentTest, AttachingByIdStringSharesTheFreePosition) {
    TvxError error;
    DataSegment writer(name(".DATA0").c_str(), 4096, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    ASSERT_EQ(writer.setFreePtr(writer.getAddress(201)), 0u);
    const std::string id = writer.getIdString();
    DataSegment reader(id.c_str(), error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(reader.getOffset(reader.ivFreePtr), 201u);
    EXPECT_EQ(reader.getRemainingSize(), 4096u - 201u);
    // Rows written through one mapping are read through the other.
    unsigned char* row = writer.getNextFreePtr();
    memcpy(row, "row", 4);
    ASSERT_EQ(writer.setFreePtr(row + 4), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(reader.getAddress(204)), "row");
    EXPECT_EQ(reader.getNextFreeOffset(), 208u);
}

TEST_F(DataSegmentTest, AttachingASegmentThatIsGoneFailsWith271) {
    std::string id;
    {
        TvxError error;
        DataSegment gone(name(".DATA0").c_str(), 1000, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        id = gone.getIdString();
    }
    TvxError error;
    DataSegment segment(id.c_str(), error);
    EXPECT_TRUE(failedWith(error, 271, 1));
    EXPECT_EQ(segment.ivStartAddress, nullptr);
    EXPECT_EQ(segment.ivHeader, nullptr);
}

TEST_F(DataSegmentTest, SegmentsThatCannotBeMadeFailWith103) {
    TvxError first;
    DataSegment existing(name(".DATA0").c_str(), 1000, first);
    ASSERT_EQ(first.status(), TVX_ERROR_NONE);
    struct Case {
        std::string name;
        uint32_t size;
        uint64_t reason;
    };
    const Case cases[] = {
        {name(".DATA0"), 1000, 1},        // the name is taken
        {name(".DATA1"), 11, 1},          // no room for the header
        {name(".DATA2"), 0x80000000, 1},  // larger than a segment may be
        {"", 1000, 2},                    // no name: nothing to map
    };
    for (const Case& c : cases) {
        TvxError error;
        DataSegment segment(c.name.c_str(), c.size, error);
        EXPECT_TRUE(failedWith(error, 103, c.reason)) << "'" << c.name << "' of " << c.size;
        EXPECT_EQ(segment.ivHeader, nullptr) << "'" << c.name << "' of " << c.size;
    }
}

TEST_F(DataSegmentTest, AHeaderThatDoesNotFitTheSegmentIsNotTrusted) {
    struct Case {
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {0, 16},       // dataStart
        {4, 1 << 30},  // shmSize beyond the mapping
        {4, 8},        // shmSize below the header
        {8, 4},        // freeOffset inside the header
        {8, 1005},     // freeOffset past the rounded end
    };
    for (const Case& c : cases) {
        TvxError error;
        DataSegment writer(name(".DATA0").c_str(), 1001, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        memcpy(static_cast<char*>(writer.ivStartAddress) + c.offset, &c.value, sizeof c.value);
        DataSegment reader(writer.getIdString(), error);
        EXPECT_TRUE(failedWith(error, 258, 1)) << "word " << c.offset << " = " << c.value;
        EXPECT_EQ(reader.ivHeader, nullptr) << "word " << c.offset << " = " << c.value;
    }
}

}  // namespace
