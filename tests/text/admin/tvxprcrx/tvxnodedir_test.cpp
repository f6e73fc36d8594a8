// The per-partition directory names and their making, without a database.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tvxerror.h"
#include "tvxnodedir.h"

namespace {

TEST(NodeDirectoryName, IsTheDirectoryAndNodeWithAtLeastFourDigits) {
    const struct {
        unsigned partition;
        const char* directory;
        const char* name;
    } cases[] = {
        {3, "/ix", "/ix/NODE0003"},
        {0, "/ix/", "/ix/NODE0000"},  // no second separator
        {9999, "/a/b", "/a/b/NODE9999"},
        {12345, "/ix", "/ix/NODE12345"},
        {4294967295u, "/ix", "/ix/NODE4294967295"},
    };
    for (const auto& c : cases) {
        TvxError error;
        std::string name = "replaced";
        EXPECT_EQ(getNodeDirectoryName(c.partition, c.directory, name, error), 0u);
        EXPECT_EQ(name, c.name);
    }
}

class IndexDirectories : public testing::Test {
protected:
    void TearDown() override { setNodeDirectoryProbes(0x1B0001D8, 0x1B0001D9); }
    tvxtest::ScratchDir dir_;
};

// Made for the owner alone, and reused while it stays so; one opened to
// others is refused (the rules' own cases: tvxnodedir_trust_test.cpp).
TEST_F(IndexDirectories, ThePartitionDirectoryIsMadeForTheOwnerOrReused) {
    TvxError error;
    EXPECT_EQ(createIndexDirectories(7, dir_.path(), error), 0u);
    struct stat st;
    ASSERT_EQ(::stat(dir_.file("NODE0007").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(createIndexDirectories(7, dir_.path() + "/", error), 0u);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
    ASSERT_EQ(::chmod(dir_.file("NODE0007").c_str(), 0750), 0);
    EXPECT_EQ(createIndexDirectories(7, dir_.path() + "/", error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 360);
    ASSERT_EQ(::stat(dir_.file("NODE0007").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// Both failures name the directory as the caller gave it, with the probe
// of the program that set them.
TEST_F(IndexDirectories, AMissingBaseOrAnUnmakeablePartitionDirectoryFails) {
    std::ofstream(dir_.file("NODE0001")) << "a file";
    setNodeDirectoryProbes(0x1B0001E7, 0x1B0001E8);
    const struct {
        std::string directory;
        unsigned partition;
        int code;
        uint64_t reason;
    } cases[] = {
        {dir_.file("missing"), 0, 107, 7},
        {dir_.path(), 1, 227, 9},
    };
    for (const auto& c : cases) {
        TvxError error;
        EXPECT_EQ(createIndexDirectories(c.partition, c.directory, error), 1u);
        const TvxErrorEntry& e = error.currentEntry();
        EXPECT_EQ(e.errorCode, c.code);
        EXPECT_EQ(e.reason, c.reason);
        EXPECT_EQ(e.functionId, 0x1B0001E8u);
        ASSERT_EQ(e.insertCount, 1);
        EXPECT_EQ(std::string(e.insertTexts[0], e.insertLengths[0]), c.directory);
    }
}

}  // namespace
